# DNS deadline benchmark (a server that answers A and drops AAAA): built on request only,
#   bench/dns_deadline.sh <build dir> [N]
add_executable(dns_deadline EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/dns_deadline.cc)
target_link_libraries(dns_deadline PRIVATE zel_probes)
set_target_properties(dns_deadline PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
zel_warnings(dns_deadline)
