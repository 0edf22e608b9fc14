# Window tests: the real executable under its own Xvfb in a private network namespace,
# driven with xdotool; screenshots are kept in gui-artifacts/ of the build tree.
#   finish, close  with the mouse (tests/gui/gui_run.sh explains every mode)
#   keys           keyboard only, with a long description that wraps; the log copied with Tab,
#                  Ctrl+A and Ctrl+C
#   copy           the portal refuses the report: the log, with the line about the kept file,
#                  copied after a click into it
#   many           twelve targets: window on screen, whole grid rows, glyphs and boxes
#   scale          display scale 1.5
#   finish_gl21, finish_gl11  the mouse run on OpenGL 2.1 and 1.1
#   no_window      no display, no OpenGL: the reason on standard error, status 1
#   no_window_libs the window's libraries missing: named, status 1; the console still runs
find_package(X11)
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
if(X11_FOUND AND XVFB AND XDOTOOL)
  add_executable(zel_gui_wmclose ${CMAKE_CURRENT_SOURCE_DIR}/gui/wm_close.cc)
  target_link_libraries(zel_gui_wmclose PRIVATE X11::X11)
  # For bench/gui_measure.sh: the time from start to the first drawn frame.
  add_executable(zel_gui_wait_drawn ${CMAKE_CURRENT_SOURCE_DIR}/gui/wait_drawn.cc)
  target_link_libraries(zel_gui_wait_drawn PRIVATE X11::X11)
  foreach(mode finish close keys copy many scale)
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
  # The same run on displays whose OpenGL stops at 2.1 and at 1.1 (remote and virtual
  # displays, software drivers): the fixed-function renderer draws it. At 1.1 without
  # non-power-of-two textures, as the oldest drivers have it.
  foreach(gl 2.1 1.1)
    string(REPLACE "." "" name ${gl})
    set(env "MESA_GL_VERSION_OVERRIDE=${gl}")
    if(gl STREQUAL "1.1")
      list(APPEND env "MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_non_power_of_two")
    endif()
    add_test(NAME gui_window_finish_gl${name}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gui/gui_run.sh finish $<TARGET_FILE:zel-tool-iperf>
              $<TARGET_FILE:zel_gui_wmclose> ${PROJECT_BINARY_DIR}/gui-artifacts/gl${name})
    set_tests_properties(gui_window_finish_gl${name} PROPERTIES LABELS gui TIMEOUT 180
                         RESOURCE_LOCK zel_world ENVIRONMENT "${env}")
  endforeach()
  # The window read and driven through the accessibility bus (AT-SPI) as a screen reader
  # does, and the same program when a session bus offers no accessibility bus.
  find_program(DBUS_RUN_SESSION dbus-run-session)
  find_program(DBUS_DAEMON dbus-daemon)
  if(DBUS_RUN_SESSION AND DBUS_DAEMON)
    foreach(mode reader nobus)
      add_test(NAME gui_a11y_${mode}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gui/a11y_run.sh ${mode} $<TARGET_FILE:zel-tool-iperf>
                $<TARGET_FILE:zel_gui_wmclose> ${PROJECT_BINARY_DIR}/gui-artifacts/a11y)
      set_tests_properties(gui_a11y_${mode} PROPERTIES LABELS gui TIMEOUT 240
                           RESOURCE_LOCK zel_world)
    endforeach()
  endif()
  add_test(NAME gui_no_window
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gui/no_window.sh linux $<TARGET_FILE:zel-tool-iperf>
            ${PROJECT_BINARY_DIR}/gui-artifacts)
  set_tests_properties(gui_no_window PROPERTIES LABELS gui TIMEOUT 60)
  add_test(NAME gui_no_window_libs
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gui/no_window.sh nolibs $<TARGET_FILE:zel-tool-iperf>
            ${PROJECT_BINARY_DIR}/gui-artifacts)
  set_tests_properties(gui_no_window_libs PROPERTIES LABELS gui TIMEOUT 180)
endif()
