# Window tests: the real executable under its own Xvfb in a private network namespace,
# driven with xdotool; screenshots are kept in gui-artifacts/ of the build tree.
#   finish, close  with the mouse (tests/gui/gui_run.sh explains every mode)
#   keys           keyboard only, with a long description that wraps
#   many           twelve targets: window on screen, whole grid rows, glyphs and boxes
#   scale          display scale 1.5
find_package(X11)
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
if(X11_FOUND AND XVFB AND XDOTOOL)
  add_executable(zel_gui_wmclose ${CMAKE_CURRENT_SOURCE_DIR}/gui/wm_close.cc)
  target_link_libraries(zel_gui_wmclose PRIVATE X11::X11)
  # For bench/gui_measure.sh: the time from start to the first drawn frame.
  add_executable(zel_gui_wait_drawn ${CMAKE_CURRENT_SOURCE_DIR}/gui/wait_drawn.cc)
  target_link_libraries(zel_gui_wait_drawn PRIVATE X11::X11)
  foreach(mode finish close keys many scale)
    add_test(NAME gui_window_${mode}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gui/gui_run.sh ${mode} $<TARGET_FILE:zel-tool-iperf>
              $<TARGET_FILE:zel_gui_wmclose> ${PROJECT_BINARY_DIR}/gui-artifacts)
    set_tests_properties(gui_window_${mode} PROPERTIES LABELS gui TIMEOUT 180)
    # The stand-in world listens on fixed loopback ports; without a private network namespace
    # two of them would meet.
    if(NOT mode STREQUAL "close")
      set_tests_properties(gui_window_${mode} PROPERTIES RESOURCE_LOCK zel_world)
    endif()
  endforeach()
endif()
