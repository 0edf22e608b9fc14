# Replaying stand-ins for the Windows tools that Wine lacks or cannot make speak German.
# fake-tools/tracert.exe stands in for the missing tracert (Wine's own ping.exe stays in use);
# fake-tools/german/ holds ping.exe and tracert.exe (the same program under two names) for runs
# that replay German output. WINEPATH puts a folder in front of the system's.
add_executable(zel_fake_tool ${CMAKE_CURRENT_LIST_DIR}/replay_tool.cc)
target_link_libraries(zel_fake_tool PRIVATE shell32)
set_target_properties(zel_fake_tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fake-tools
                      OUTPUT_NAME tracert)
add_custom_command(TARGET zel_fake_tool POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/fake-tools/german
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zel_fake_tool> ${PROJECT_BINARY_DIR}/fake-tools/german/ping.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zel_fake_tool> ${PROJECT_BINARY_DIR}/fake-tools/german/tracert.exe
  VERBATIM)
