# The log's lines about the local link, from real interfaces in network namespaces of the
# test's own (names made from the test's process id, no fixed ports).
foreach(case gateway gateway_silent gateway_slow tunnel loopback_proxy)
  add_test(NAME link_${case} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/link/link_netns.sh ${case} ${PROJECT_BINARY_DIR})
  set_tests_properties(link_${case} PROPERTIES LABELS integration TIMEOUT 120)
endforeach()
