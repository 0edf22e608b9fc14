# Probe overhead benchmark (ping, HTTP, TCP against loopback): built on request only,
#   cmake --build <dir> --target probe_overhead && bench/probe_overhead.sh <dir> [N]
add_executable(probe_overhead EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/probe_overhead.cc)
target_link_libraries(probe_overhead PRIVATE zel_probes)
set_target_properties(probe_overhead PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
zel_warnings(probe_overhead)
