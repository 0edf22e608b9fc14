# Benchmark (not a test): reading time of JSON objects as their member count doubles.
#   cmake --build <dir> --target json_members && <dir>/bench/json_members [LARGEST]
add_executable(json_members EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/json_members.cc)
target_link_libraries(json_members PRIVATE zel_base)
set_target_properties(json_members PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
