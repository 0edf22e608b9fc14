# Starting safely from a folder others can write to (tests/windows/safe_start.sh): DLLs planted
# beside the executable and an openssl.cnf planted at OpenSSL's built-in folder on the current
# drive must have no effect; children inherit no error dialogs; a child that lacks a DLL ends
# at once with its own status.

# The planted DLL: reports its loading into a marker file (ZEL_TEST_DLL_MARKER) and refuses.
add_library(zel_marker_dll SHARED ${CMAKE_CURRENT_LIST_DIR}/marker_dll.cc)
set_target_properties(zel_marker_dll PROPERTIES PREFIX "" OUTPUT_NAME zel-marker
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
target_link_options(zel_marker_dll PRIVATE -static)

# A program that imports a DLL no system has, as iperf3.exe without cygwin1.dll does.
find_program(ZEL_DLLTOOL_FOR_TESTS NAMES x86_64-w64-mingw32-dlltool REQUIRED)
set(missing_lib ${PROJECT_BINARY_DIR}/tests/libzel-missing-runtime.a)
add_custom_command(OUTPUT ${missing_lib}
  COMMAND ${CMAKE_COMMAND} -E echo "LIBRARY zel-missing-runtime.dll" > ${missing_lib}.def
  COMMAND ${CMAKE_COMMAND} -E echo "EXPORTS" >> ${missing_lib}.def
  COMMAND ${CMAKE_COMMAND} -E echo "zel_missing_runtime_call" >> ${missing_lib}.def
  COMMAND ${ZEL_DLLTOOL_FOR_TESTS} -d ${missing_lib}.def -l ${missing_lib}
  VERBATIM)
add_custom_target(zel_missing_runtime_lib DEPENDS ${missing_lib})
file(WRITE ${PROJECT_BINARY_DIR}/tests/missing_dll_child.cc
     "extern \"C\" int zel_missing_runtime_call();\nint main() { return zel_missing_runtime_call(); }\n")
add_executable(zel_missing_dll_child ${PROJECT_BINARY_DIR}/tests/missing_dll_child.cc)
add_dependencies(zel_missing_dll_child zel_missing_runtime_lib)
target_link_libraries(zel_missing_dll_child PRIVATE ${missing_lib})
set_target_properties(zel_missing_dll_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
add_dependencies(zel_tests_platform zel_missing_dll_child zel_win_child)
add_dependencies(zel_tests_iperf zel_missing_dll_child)

# A program that loads a DLL by its bare name, with or without the start-up rule, and uses a
# statically imported system DLL (delay-loaded under the same rule as the executable's).
add_executable(zel_dll_probe ${CMAKE_CURRENT_LIST_DIR}/dll_probe.cc)
target_link_libraries(zel_dll_probe PRIVATE zel_platform iphlpapi)
set_target_properties(zel_dll_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
zel_windows_dll_rule(zel_dll_probe)

set(cases console_planted dll_probe)
if(ZEL_XVFB AND ZEL_XDOTOOL)  # found by gui.cmake
  list(APPEND cases window_planted)
endif()
foreach(case ${cases})
  add_test(NAME wine_safe_start_${case}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/safe_start.sh ${case} ${PROJECT_BINARY_DIR})
  set_tests_properties(wine_safe_start_${case} PROPERTIES LABELS "win;e2e" TIMEOUT 240
                       ENVIRONMENT "WINEPREFIX=${ZEL_WINEPREFIX}")
endforeach()
# The console run uses the stand-in world's fixed loopback ports.
set_tests_properties(wine_safe_start_console_planted PROPERTIES RESOURCE_LOCK zel_world)
# The window opens on the test's own display: on its own, as the other window tests.
if(TEST wine_safe_start_window_planted)
  set_tests_properties(wine_safe_start_window_planted PROPERTIES RUN_SERIAL TRUE)
endif()
