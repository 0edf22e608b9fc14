# The log's lines about the local link under Wine, from a veth pair in network namespaces of
# the test's own; it runs on a copy of the suite's prefix.
add_test(NAME wine_link_gateway COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine_link.sh ${PROJECT_BINARY_DIR})
set_tests_properties(wine_link_gateway PROPERTIES LABELS "win;integration" TIMEOUT 300
                     ENVIRONMENT "WINEPREFIX=${ZEL_WINEPREFIX}")
