// Compiles one HLSL source file with D3DCompile of d3dcompiler_47.dll, with the arguments the
// Direct3D 11 back end of the window library passes ("main", no defines, no include handler,
// no flags), and writes the bytecode. Run under Wine by compile-shaders.sh.
// Usage: shader_compile.exe SOURCE TARGET OUTPUT   (TARGET: vs_4_0 or ps_4_0)
#include <windows.h>

#include <d3dcompiler.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: shader_compile SOURCE TARGET OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) return 2;
  HMODULE dll = ::LoadLibraryW(L"d3dcompiler_47.dll");
  auto compile =
      dll ? reinterpret_cast<pD3DCompile>(reinterpret_cast<void*>(::GetProcAddress(dll, "D3DCompile"))) : nullptr;
  if (!compile) {
    std::fprintf(stderr, "no D3DCompile\n");
    return 1;
  }
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  HRESULT hr = compile(src.data(), src.size(), nullptr, nullptr, nullptr, "main", argv[2], 0, 0, &code, &errors);
  if (FAILED(hr)) {
    std::fprintf(stderr, "D3DCompile: 0x%08lx %s\n", static_cast<unsigned long>(hr),
                 errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out.write(static_cast<const char*>(code->GetBufferPointer()), static_cast<std::streamsize>(code->GetBufferSize()));
  return out ? 0 : 1;
}
