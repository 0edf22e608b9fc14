# The executable itself: PE32+ x86-64, GUI subsystem, system DLLs only, version resource,
# manifest and icon (read with python3-pefile); and no path of this project's source or build
# tree nor of the dependency cache in the file, and the build's fixed time stamp in its header.
# The cache is build-deps.sh's: the prefix, and when it lies in the cache's root as that script
# lays it out (WIN_ROOT/prefix), the root with its build folders (WIN_ROOT/deps-build). The bare
# name "deps-build" also catches a build folder whose root was mapped away but whose own random
# name was kept.
set(zel_cache_paths ${ZEL_WIN_PREFIX})
get_filename_component(zel_cache_root "${ZEL_WIN_PREFIX}" DIRECTORY)
get_filename_component(zel_prefix_name "${ZEL_WIN_PREFIX}" NAME)
if(zel_prefix_name STREQUAL "prefix")
  list(APPEND zel_cache_paths ${zel_cache_root} ${zel_cache_root}/deps-build)
endif()
list(APPEND zel_cache_paths deps-build)
# Debian's python3 (with python3-pefile), not another one that may come first on PATH.
set(ZEL_PYTHON3 /usr/bin/python3)
add_test(NAME win_exe_check
  COMMAND ${ZEL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_exe.py $<TARGET_FILE:zel-tool-iperf> "${ZEL_SITE_CREDIT_LINE}"
          ${ZEL_BUILD_EPOCH} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${zel_cache_paths})
set_tests_properties(win_exe_check PROPERTIES LABELS win)
