# The executable itself: PE32+ x86-64, GUI subsystem, system DLLs only, version resource,
# manifest and icon (read with python3-pefile); and no path of this project's source or build
# tree in the file, and the build's fixed time stamp in its header. The dependency cache is an
# input of the build like the compiler (see the README on reproducible builds).
# Debian's python3 (with python3-pefile), not another one that may come first on PATH.
set(ZEL_PYTHON3 /usr/bin/python3)
add_test(NAME win_exe_check
  COMMAND ${ZEL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_exe.py $<TARGET_FILE:zel-tool-iperf> "${ZEL_SITE_CREDIT_LINE}"
          ${ZEL_BUILD_EPOCH} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(win_exe_check PROPERTIES LABELS win)
