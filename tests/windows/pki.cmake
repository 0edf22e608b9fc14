# The certificates of the TLS trust tests, made once per test run before the unit tests that
# read them (a Windows test process has no shell to make them itself).
add_test(NAME windows_test_pki
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/fixtures/tls_pki.sh ${PROJECT_BINARY_DIR}/tests/pki)
set_tests_properties(windows_test_pki PROPERTIES FIXTURES_SETUP zel_test_pki LABELS unit)
