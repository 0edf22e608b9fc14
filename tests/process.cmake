# The process runner's tests start this program with standard descriptors closed and run it as
# a tool (src/platform/process_test.cc).
add_executable(zel_std_fds_child ${CMAKE_CURRENT_SOURCE_DIR}/process/std_fds_child.cc)
target_link_libraries(zel_std_fds_child PRIVATE zel_platform)
zel_warnings(zel_std_fds_child)
add_dependencies(zel_tests_platform zel_std_fds_child)
