# What keeping an unsent report costs a failed run: built on request only,
#   cmake --build <dir> --target unsent_write && <dir>/bench/unsent_write REPORT.json [N]
add_executable(unsent_write EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/unsent_write.cc)
target_link_libraries(unsent_write PRIVATE zel_portal)
zel_warnings(unsent_write)
set_target_properties(unsent_write PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
