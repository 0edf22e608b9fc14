#include "gui/render/renderer.h"

namespace zel {

// OpenGL 3 where the display has it; else the fixed-function pipeline, which every OpenGL
// (down to 1.1, the software one of remote and virtual displays) has.
std::vector<renderer> renderersToTry() { return {openGL3Renderer(), fixedGLRenderer()}; }

}  // namespace zel
