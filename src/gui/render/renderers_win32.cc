#include "gui/render/renderer.h"

namespace zel {

// Direct3D 11 is part of every Windows from 7 on and falls back to its software rasterizer
// by itself (render/d3d11_win32.cc); OpenGL beyond 1.1 needs a vendor's driver.
std::vector<renderer> renderersToTry() { return {direct3D11Renderer()}; }

}  // namespace zel
