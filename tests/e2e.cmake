# End-to-end runs of the executable against the stand-in world (fixed loopback ports, so they
# take the world's lock and never run beside each other).
foreach(case portal_run dialogue default_switch failures unsent)
  add_test(NAME e2e_console_${case}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/console_e2e.sh ${case} ${PROJECT_BINARY_DIR})
  set_tests_properties(e2e_console_${case} PROPERTIES LABELS e2e TIMEOUT 180 RESOURCE_LOCK zel_world)
endforeach()
# A signal during a run ends the running tool with the program (no stand-in world needed).
add_test(NAME e2e_console_signals COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/children_e2e.sh ${PROJECT_BINARY_DIR})
set_tests_properties(e2e_console_signals PROPERTIES LABELS e2e TIMEOUT 120)
