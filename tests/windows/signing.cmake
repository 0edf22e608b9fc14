# Signing the release (scripts/sign-windows.sh) end to end on loopback, checked with
# osslsigncode and under Wine with Windows' own verdict (tests/windows/signing.sh).
add_executable(zel_verify_signature ${CMAKE_CURRENT_LIST_DIR}/verify_signature.cc)
target_include_directories(zel_verify_signature PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zel_verify_signature PRIVATE wintrust crypt32)
set_target_properties(zel_verify_signature PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
add_test(NAME win_signing COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/signing.sh ${PROJECT_BINARY_DIR})
set_tests_properties(win_signing PROPERTIES LABELS win TIMEOUT 300 ENVIRONMENT "WINEPREFIX=${ZEL_WINEPREFIX}")
