# What reading the local link's facts costs a run: built on request only,
#   cmake --build <dir> --target link_facts && <dir>/bench/link_facts [HOST [N]]
add_executable(link_facts EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/link_facts.cc)
target_link_libraries(link_facts PRIVATE zel_app)
zel_warnings(link_facts)
set_target_properties(link_facts PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
