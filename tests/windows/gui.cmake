# The window under Wine on a private Xvfb, driven by the same xdotool script as the Linux
# window tests: a run against the stand-in world to the end and "Ende", closing during a run,
# a keyboard-only run, and the log copied to the clipboard after a run whose report the portal
# refuses (read back by a small Windows program). (Scale 1.5 is left out: Wine takes its display scale from its own
# registry, not from Xft.dpi. The twelve-target run is left out too: without a window manager
# Wine applies the window's growth late, so its measured height is not yet the final one.)
# Screenshots land in gui-artifacts/ of this build tree.
find_program(ZEL_XVFB Xvfb NO_CMAKE_FIND_ROOT_PATH)
find_program(ZEL_XDOTOOL xdotool NO_CMAKE_FIND_ROOT_PATH)
find_program(ZEL_HOST_CXX_FOR_TESTS NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH)
if(ZEL_XVFB AND ZEL_XDOTOOL AND ZEL_HOST_CXX_FOR_TESTS)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_app.sh.in ${PROJECT_BINARY_DIR}/wine-app.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # The X client that asks the window to close, built for this machine.
  set(wmclose ${PROJECT_BINARY_DIR}/zel_gui_wmclose_host)
  add_custom_command(OUTPUT ${wmclose}
    COMMAND ${ZEL_HOST_CXX_FOR_TESTS} -O2 -o ${wmclose} ${PROJECT_SOURCE_DIR}/tests/gui/wm_close.cc -lX11
    DEPENDS ${PROJECT_SOURCE_DIR}/tests/gui/wm_close.cc VERBATIM)
  add_custom_target(zel_gui_wmclose_host ALL DEPENDS ${wmclose})
  # Reads the Windows clipboard for the copy checks (ZEL_GUI_CLIP_READER of gui_run.sh).
  add_executable(zel_clip_read ${CMAKE_CURRENT_LIST_DIR}/clip_read.cc)
  set_target_properties(zel_clip_read PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  file(WRITE ${PROJECT_BINARY_DIR}/tests/clip-read.sh
       "#!/bin/sh\nWINEPREFIX='${ZEL_WINEPREFIX}' WINEDEBUG=-all exec /usr/lib/wine/wine64 '${PROJECT_BINARY_DIR}/tests/zel_clip_read.exe'\n")
  foreach(mode finish close keys copy)
    add_test(NAME wine_gui_window_${mode}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/gui/gui_run.sh ${mode} ${PROJECT_BINARY_DIR}/wine-app.sh ${wmclose}
              ${PROJECT_BINARY_DIR}/gui-artifacts)
    # Not in a private network namespace: Wine's sockets are made by the wineserver, which
    # lives outside it. So the world's fixed loopback ports are shared: take its lock.
    # On its own (RUN_SERIAL): no other Wine program may begin the prefix's desktop without
    # this test's display meanwhile (desktop.sh).
    set_tests_properties(wine_gui_window_${mode} PROPERTIES LABELS "win;gui" TIMEOUT 240 RUN_SERIAL TRUE
                         RESOURCE_LOCK zel_world
                         ENVIRONMENT "ZEL_GUI_INNER=1;ZEL_GUI_END_CLICKS=3;ZEL_GUI_CLIP_READER=sh ${PROJECT_BINARY_DIR}/tests/clip-read.sh;ZEL_GUI_CLIP_CRLF=1")
  endforeach()
  # The window with the shader compiler DLLs taken away (Windows 7 without KB4019990 has
  # none): it draws with the shaders the program carries. Alt+Enter leaves it as it was.
  add_test(NAME wine_gui_window_no_compiler
    COMMAND ${PROJECT_SOURCE_DIR}/tests/gui/gui_run.sh open ${PROJECT_BINARY_DIR}/wine-app.sh ${wmclose}
            ${PROJECT_BINARY_DIR}/gui-artifacts)
  set_tests_properties(wine_gui_window_no_compiler PROPERTIES LABELS "win;gui" TIMEOUT 180 RUN_SERIAL TRUE
    ENVIRONMENT "ZEL_GUI_INNER=1;ZEL_WINEDLLOVERRIDES=mscoree,mshtml,d3dcompiler_47,d3dcompiler_43=")
  # Without Direct3D a message box says why there is no window; closing it ends with 1.
  add_test(NAME wine_gui_no_window
    COMMAND ${PROJECT_SOURCE_DIR}/tests/gui/no_window.sh wine ${PROJECT_BINARY_DIR}/wine-app.sh ${wmclose}
            ${PROJECT_BINARY_DIR}/gui-artifacts)
  set_tests_properties(wine_gui_no_window PROPERTIES LABELS "win;gui" TIMEOUT 120 RUN_SERIAL TRUE)

  # Minimised or maximised during a run, the window takes every result and the grid's growth
  # without moving or resizing; restored, it has the grown size at its place (gui_minimise.sh).
  # The helper that minimises, maximises, restores and reads the window is built for Windows.
  add_executable(zel_window_state ${CMAKE_CURRENT_LIST_DIR}/window_state.cc)
  target_link_libraries(zel_window_state PRIVATE shell32)
  set_target_properties(zel_window_state PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  foreach(mode minimise maximise)
    add_test(NAME wine_gui_window_${mode}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/gui_minimise.sh ${mode} ${PROJECT_BINARY_DIR}/wine-app.sh
              $<TARGET_FILE:zel_window_state> ${wmclose} ${PROJECT_BINARY_DIR}/gui-artifacts)
    set_tests_properties(wine_gui_window_${mode} PROPERTIES LABELS "win;gui" TIMEOUT 240 RUN_SERIAL TRUE
                         RESOURCE_LOCK zel_world ENVIRONMENT "ZEL_GUI_INNER=1;WINEPREFIX=${ZEL_WINEPREFIX}")
  endforeach()

  # A screen reader's view: a reader built for Windows reads the window through MSAA and UI
  # Automation and runs it to "Ende" through MSAA's default action (a11y_reader.cc); once the
  # real window against the stand-in world, once the adapter alone over a scripted tree
  # (a11y_host.cc), which shows a fault of the adapter apart from the tree's builder and the run.
  add_executable(zel_a11y_reader ${CMAKE_CURRENT_LIST_DIR}/a11y_reader.cc)
  target_link_libraries(zel_a11y_reader PRIVATE oleacc oleaut32 ole32 shell32)
  add_executable(zel_a11y_host ${CMAKE_CURRENT_LIST_DIR}/a11y_host.cc)
  target_link_libraries(zel_a11y_host PRIVATE zel_gui)
  set_target_properties(zel_a11y_reader zel_a11y_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  add_test(NAME wine_gui_a11y_reader
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/a11y_reader.sh window ${PROJECT_BINARY_DIR}/wine-app.sh
            $<TARGET_FILE:zel_a11y_reader> ${PROJECT_BINARY_DIR}/gui-artifacts)
  set_tests_properties(wine_gui_a11y_reader PROPERTIES LABELS "win;gui" TIMEOUT 300 RUN_SERIAL TRUE
                       RESOURCE_LOCK zel_world ENVIRONMENT "ZEL_GUI_INNER=1;WINEPREFIX=${ZEL_WINEPREFIX}")
  add_test(NAME wine_gui_a11y_adapter
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/a11y_reader.sh host $<TARGET_FILE:zel_a11y_host>
            $<TARGET_FILE:zel_a11y_reader> ${PROJECT_BINARY_DIR}/gui-artifacts)
  set_tests_properties(wine_gui_a11y_adapter PROPERTIES LABELS "win;gui" TIMEOUT 120 RUN_SERIAL TRUE
                       ENVIRONMENT "ZEL_GUI_INNER=1;WINEPREFIX=${ZEL_WINEPREFIX}")
endif()
