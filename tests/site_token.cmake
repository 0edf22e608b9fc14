# The deployment token check at configure time (cmake only; nothing is built).
add_test(NAME site_token_check
         COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR} -DWORK=${PROJECT_BINARY_DIR}/site_token_check
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/configure/site_token_check.cmake)
set_tests_properties(site_token_check PROPERTIES LABELS unit TIMEOUT 120)
