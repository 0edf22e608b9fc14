# The console of console mode under Wine. A batch file that redirects output into a file and
# takes the answers from a file (fixed loopback ports of the stand-in world: its lock).
add_test(NAME wine_e2e_console_batch_redirect
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine_e2e.sh batch_redirect ${PROJECT_BINARY_DIR})
set_tests_properties(wine_e2e_console_batch_redirect PROPERTIES LABELS "win;e2e" TIMEOUT 240
                     RESOURCE_LOCK zel_world ENVIRONMENT "WINEPREFIX=${ZEL_WINEPREFIX}")

# Code pages put back on Ctrl+C: Wine's console has code pages only on a display. The tests on a
# display run on their own (RUN_SERIAL): no other Wine program may begin the prefix's desktop
# without their display meanwhile (desktop.sh).
find_program(ZEL_XVFB Xvfb NO_CMAKE_FIND_ROOT_PATH)
if(ZEL_XVFB)
  add_test(NAME wine_console_codepages
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/console_codepages.sh $<TARGET_FILE:zel_tests_platform>)
  set_tests_properties(wine_console_codepages PROPERTIES LABELS "win;unit" TIMEOUT 120 RUN_SERIAL TRUE
                       ENVIRONMENT "WINEPREFIX=${ZEL_WINEPREFIX}")
endif()

# The program started from an interactive shell, which does not wait for a windowed program:
# zel_shell_console plays the shell's console on a private Xvfb (Wine's consoles have code
# pages only on a display).
add_executable(zel_shell_console ${CMAKE_CURRENT_LIST_DIR}/shell_console.cc)
target_link_options(zel_shell_console PRIVATE -municode)
set_target_properties(zel_shell_console PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
if(ZEL_XVFB)
  foreach(mode dialogue unattended)
    add_test(NAME wine_console_shell_${mode}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/shell_console.sh ${mode} ${PROJECT_BINARY_DIR})
    # The unattended run asks the portal's fixed loopback port, which the stand-in world uses.
    set_tests_properties(wine_console_shell_${mode} PROPERTIES LABELS "win;e2e" TIMEOUT 120 RUN_SERIAL TRUE
                         RESOURCE_LOCK zel_world ENVIRONMENT "WINEPREFIX=${ZEL_WINEPREFIX}")
  endforeach()
endif()
