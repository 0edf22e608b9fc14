# Console runs of the Windows executable under Wine against the stand-in world (fixed loopback
# ports: they take the world's lock). WINEPREFIX is the run's private prefix.
foreach(case portal_run unknown_ca dialogue german_tools policy_block unsent)
  add_test(NAME wine_e2e_console_${case}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine_e2e.sh ${case} ${PROJECT_BINARY_DIR})
  set_tests_properties(wine_e2e_console_${case} PROPERTIES LABELS "win;e2e" TIMEOUT 240
                       RESOURCE_LOCK zel_world ENVIRONMENT "WINEPREFIX=${ZEL_WINEPREFIX}")
endforeach()
