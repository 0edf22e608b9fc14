// The shaders of the window library's Direct3D 11 back end, compiled ahead of time
// (render/dx11_shaders_win32.cc, made by scripts/windows/compile-shaders.sh): the back end's HLSL text, the
// target it compiles it for, and the bytecode.
#pragma once

#include <cstddef>

namespace zel {

struct precompiledShader {
  const char* Source;
  size_t SourceSize;
  const char* Target;
  const unsigned char* Code;
  size_t CodeSize;
};

extern const precompiledShader kPrecompiledShaders[2];

}  // namespace zel
