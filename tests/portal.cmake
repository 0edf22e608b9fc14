# An unsent report and its folder are flushed before the line that names the file is logged
# (system calls seen through strace).
add_executable(zel_keep_report_child ${CMAKE_CURRENT_SOURCE_DIR}/portal/keep_report_child.cc)
target_link_libraries(zel_keep_report_child PRIVATE zel_portal)
zel_warnings(zel_keep_report_child)
add_test(NAME unsent_report_flushed COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/portal/unsent_flush.sh ${PROJECT_BINARY_DIR})
set_tests_properties(unsent_report_flushed PROPERTIES LABELS integration TIMEOUT 60)
