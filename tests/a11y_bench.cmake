# The accessibility tree's cost per drawn frame (build + diff with twelve targets): built on
# request only,
#   cmake --build build --target a11y_tree_bench && build/bench/a11y_tree_bench [frames]
add_executable(a11y_tree_bench EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/a11y_tree.cc
               ${PROJECT_SOURCE_DIR}/src/gui/a11y/fixture_test.cc)
target_link_libraries(a11y_tree_bench PRIVATE zel_gui)
set_target_properties(a11y_tree_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
zel_warnings(a11y_tree_bench)

# What one more log line costs the window at 500 and at 5,000 lines, with the accessibility
# tree off and on:
#   cmake --build build --target log_append_bench && build/bench/log_append_bench [a11y]
add_executable(log_append_bench EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/log_append.cc
               ${PROJECT_SOURCE_DIR}/src/gui/a11y/fixture_test.cc)
target_link_libraries(log_append_bench PRIVATE zel_gui)
set_target_properties(log_append_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
zel_warnings(log_append_bench)
