# The toolkit's own pace, for bench/start_pair.sh: a bare Dear ImGui window over GLFW and
# OpenGL 3, built on request only,
#   cmake --build <dir> --target bare_window
add_executable(bare_window EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/bare_window.cc)
target_link_libraries(bare_window PRIVATE PkgConfig::IMGUI glfw OpenGL::GL)
set_target_properties(bare_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
