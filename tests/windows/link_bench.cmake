# The Windows build of the link facts benchmark (run under Wine by bench/link_facts.sh).
include(${CMAKE_CURRENT_SOURCE_DIR}/link_bench.cmake)
