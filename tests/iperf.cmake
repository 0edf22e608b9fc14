# iperf3 throughput tests against a real iperf3 server on loopback, and the overhead bench.
add_executable(zel_iperf_loopback_tests ${PROJECT_SOURCE_DIR}/tests/iperf/iperf_loopback_test.cc)
target_link_libraries(zel_iperf_loopback_tests PRIVATE zel_iperf zel_testsupport GTest::gtest GTest::gtest_main)
zel_warnings(zel_iperf_loopback_tests)
gtest_discover_tests(zel_iperf_loopback_tests
  PROPERTIES LABELS integration TIMEOUT 60
  ENVIRONMENT "ZEL_TEST_ROOT=${PROJECT_SOURCE_DIR};ZEL_BUILD_ROOT=${PROJECT_BINARY_DIR}"
  DISCOVERY_TIMEOUT 30)

# Not a test: prints the client's overhead per test and loopback throughput.
add_executable(iperf_overhead EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/iperf_overhead.cc)
target_link_libraries(iperf_overhead PRIVATE zel_iperf zel_testsupport)
zel_warnings(iperf_overhead)
