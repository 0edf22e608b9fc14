# Window tests: the real executable under its own Xvfb in a private network namespace,
# driven with xdotool; screenshots are kept in gui-artifacts/ of the build tree.
find_package(X11)
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
if(X11_FOUND AND XVFB AND XDOTOOL)
  add_executable(zel_gui_wmclose ${CMAKE_CURRENT_SOURCE_DIR}/gui/wm_close.cc)
  target_link_libraries(zel_gui_wmclose PRIVATE X11::X11)
  foreach(mode finish close)
    add_test(NAME gui_window_${mode}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gui/gui_run.sh ${mode} $<TARGET_FILE:zel-tool-iperf>
              $<TARGET_FILE:zel_gui_wmclose> ${PROJECT_BINARY_DIR}/gui-artifacts)
    set_tests_properties(gui_window_${mode} PROPERTIES LABELS gui TIMEOUT 180)
  endforeach()
endif()
