#include "gui/window_libs.h"

namespace zel {

// GLFW, ImGui and stb are linked into the executable; Direct3D and the accessibility DLLs are
// loaded where they are used.
std::string loadWindowLibs() { return {}; }

}  // namespace zel
