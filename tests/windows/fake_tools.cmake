# Replaying stand-ins for the Windows tools that Wine lacks or cannot make speak German:
# fake-tools/ping.exe and fake-tools/tracert.exe (the same program under two names).
add_executable(zel_fake_tool ${CMAKE_CURRENT_LIST_DIR}/replay_tool.cc)
target_link_libraries(zel_fake_tool PRIVATE shell32)
set_target_properties(zel_fake_tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fake-tools
                      OUTPUT_NAME tracert)
add_custom_command(TARGET zel_fake_tool POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zel_fake_tool> ${PROJECT_BINARY_DIR}/fake-tools/ping.exe VERBATIM)
