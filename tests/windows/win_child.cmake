# A small Windows program that the process runner's tests start (argument echo, output floods,
# exit codes, a grandchild), at a fixed place in the build tree.
add_executable(zel_win_child ${PROJECT_SOURCE_DIR}/tests/support/win_child.cc)
set_target_properties(zel_win_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
add_dependencies(zel_tests_platform zel_win_child)
