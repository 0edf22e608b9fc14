// Direct3D 11 through ImGui's Direct3D 11 back end, on a GLFW window without an OpenGL
// context: the renderer that every Windows PC has. Where there is no hardware device (remote
// sessions, virtual machines without 3D acceleration, the basic display driver) it draws with
// WARP, the software rasterizer of the Direct3D 11 runtime.
//
// d3d11.dll is loaded here, from the system folder only, and not imported: a PC without it
// must still start (console mode needs none of it) and show why the window cannot open. No
// shader compiler is needed at run time: the back end's two shaders are carried compiled
// (render/dx11_shaders_win32.cc), since d3dcompiler_47.dll is missing on Windows 7 without KB4019990.
#define GLFW_EXPOSE_NATIVE_WIN32
#include <windows.h>

#include <d3d11.h>
#include <d3dcompiler.h>
#include <dxgi.h>

#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <backends/imgui_impl_dx11.h>
#include <backends/imgui_impl_glfw.h>

#include <atomic>
#include <cstring>

#include "gui/render/dx11_shaders_win32.h"
#include "gui/render/renderer.h"
#include "gui/render/d3d11_win32.h"
#include "platform/system_dll_win32.h"

namespace {

// The bytecode of a shader compiled ahead of time, handed out as D3DCompile hands out its
// result. The one COM object of this file; its reference count is all it has to keep.
class bytecodeBlob final : public ID3DBlob {
 public:
  bytecodeBlob(const void* data, SIZE_T size) : data_(data), size_(size) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D10Blob)) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  void* STDMETHODCALLTYPE GetBufferPointer() override { return const_cast<void*>(data_); }
  SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return size_; }

 private:
  const void* data_;
  SIZE_T size_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

// ImGui's back end compiles its two small shaders with D3DCompile. Defined here, that call
// gets the bytecode carried for exactly those texts. A text the build does not carry (the back
// end changed its shaders) goes to the system's d3dcompiler_47.dll where there is one.
extern "C" HRESULT WINAPI D3DCompile(const void* data, SIZE_T size, const char* file,
                                     const D3D_SHADER_MACRO* defines, ID3DInclude* include,
                                     const char* entry, const char* target, UINT flags1,
                                     UINT flags2, ID3DBlob** code, ID3DBlob** errors) {
  if (errors) *errors = nullptr;
  if (!code) return E_INVALIDARG;
  *code = nullptr;
  const bool plain = !defines && !include && entry && std::strcmp(entry, "main") == 0 && target &&
                     flags1 == 0 && flags2 == 0;
  for (const zel::precompiledShader& s : zel::kPrecompiledShaders) {
    if (plain && size == s.SourceSize && std::memcmp(data, s.Source, size) == 0 &&
        std::strcmp(target, s.Target) == 0) {
      *code = new bytecodeBlob(s.Code, s.CodeSize);
      return S_OK;
    }
  }
  static const pD3DCompile compile = [] {
    HMODULE dll = zel::loadSystemDll(L"d3dcompiler_47.dll");
    return dll ? reinterpret_cast<pD3DCompile>(reinterpret_cast<void*>(::GetProcAddress(dll, "D3DCompile")))
               : nullptr;
  }();
  if (!compile) return E_NOTIMPL;
  return compile(data, size, file, defines, include, entry, target, flags1, flags2, code, errors);
}

namespace zel {
namespace {

ID3D11Device* gDevice = nullptr;
ID3D11DeviceContext* gContext = nullptr;
IDXGISwapChain* gSwapChain = nullptr;
ID3D11RenderTargetView* gTarget = nullptr;

template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

HRESULT realCreateDevice(HWND window, D3D_DRIVER_TYPE type) {
  static HMODULE d3d11 = loadSystemDll(L"d3d11.dll");
  auto create = d3d11 ? reinterpret_cast<PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN>(reinterpret_cast<void*>(
                            ::GetProcAddress(d3d11, "D3D11CreateDeviceAndSwapChain")))
                      : nullptr;
  if (!create) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  DXGI_SWAP_CHAIN_DESC sd{};
  sd.BufferCount = 2;
  sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  sd.OutputWindow = window;
  sd.SampleDesc.Count = 1;
  sd.Windowed = TRUE;
  sd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  // ImGui's shaders are shader model 4.0: feature level 10.0 is enough, and WARP of the
  // Direct3D 11 runtime of Windows 7 offers up to 10.1. (Naming 11.1 here would fail with
  // E_INVALIDARG on a runtime before 11.1.)
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
  D3D_FEATURE_LEVEL got{};
  HRESULT hr = create(nullptr, type, nullptr, 0, levels, ARRAYSIZE(levels), D3D11_SDK_VERSION, &sd, &gSwapChain,
                      &gDevice, &got, &gContext);
  if (FAILED(hr)) return hr;
  // DXGI switches a window to exclusive fullscreen on Alt+Enter by itself; this window has a
  // fixed layout and must stay as it is. MakeWindowAssociation acts on the factory that made
  // the swap chain, which is the swap chain's parent.
  IDXGIFactory* factory = nullptr;
  if (SUCCEEDED(gSwapChain->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory)))) {
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
    factory->Release();
  }
  return S_OK;
}

void realReleaseTarget() {
  // ResizeBuffers fails while anything still refers to the back buffers: the view, and the
  // context that has it bound (ClearState and Flush let the context drop it at once).
  if (gContext) {
    gContext->OMSetRenderTargets(0, nullptr, nullptr);
    gContext->ClearState();
    gContext->Flush();
  }
  release(gTarget);
}

void realReleaseDevice() {
  realReleaseTarget();
  // A swap chain must not be released in fullscreen (DXGI's documented rule); the window never
  // asks for it, but another program or the system may have switched it.
  if (gSwapChain) gSwapChain->SetFullscreenState(FALSE, nullptr);
  release(gSwapChain);
  release(gContext);
  release(gDevice);
}

bool realMakeTarget() {
  if (!gSwapChain || !gDevice) return false;
  ID3D11Texture2D* back = nullptr;
  if (FAILED(gSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back)))) return false;
  HRESULT hr = gDevice->CreateRenderTargetView(back, nullptr, &gTarget);
  back->Release();
  if (FAILED(hr)) gTarget = nullptr;
  return gTarget != nullptr;
}

HRESULT realResizeBuffers(UINT w, UINT h) {
  return gSwapChain->ResizeBuffers(0, w, h, DXGI_FORMAT_UNKNOWN, 0);
}

void realDraw(ImVec4 clear) {
  const float c[4] = {clear.x, clear.y, clear.z, 1.0f};
  gContext->OMSetRenderTargets(1, &gTarget, nullptr);
  gContext->ClearRenderTargetView(gTarget, c);
  if (ImDrawData* data = ImGui::GetDrawData()) ImGui_ImplDX11_RenderDrawData(data);
}

HRESULT realPresent() { return gSwapChain->Present(1, 0); }

bool realInitBackend() { return ImGui_ImplDX11_Init(gDevice, gContext); }

void realShutdownBackend() {
  if (ImGui::GetCurrentContext() && ImGui::GetIO().BackendRendererUserData) ImGui_ImplDX11_Shutdown();
}

d3d11Calls gCalls = realD3D11Calls();
bool gHaveDevice = false;
// The size the swap chain's buffers have (0: to be set before the next frame).
int gTargetW = 0, gTargetH = 0;
// Devices made since a frame was last shown.
int gReplacements = 0;

bool deviceLost(HRESULT hr) { return hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET; }

// A device of the first driver type that makes one with a render target.
bool makeDevice(HWND window, std::initializer_list<D3D_DRIVER_TYPE> types, HRESULT* last) {
  for (D3D_DRIVER_TYPE type : types) {
    *last = gCalls.CreateDevice(window, type);
    if (SUCCEEDED(*last) && gCalls.MakeTarget()) {
      gHaveDevice = true;
      gTargetW = gTargetH = 0;
      return true;
    }
    gCalls.ReleaseDevice();
  }
  return false;
}

// A driver update, a GPU reset (TDR), an adapter change or a remote session removes the
// device; everything made on it is gone and only a new device draws again
// (DXGI_ERROR_DEVICE_REMOVED / DXGI_ERROR_DEVICE_RESET from Present or ResizeBuffers).
frameShown replaceDevice(HWND window) {
  gCalls.ShutdownBackend();
  gCalls.ReleaseDevice();
  gHaveDevice = false;
  ++gReplacements;
  // A hardware device lost again before it showed a frame (a driver that keeps resetting)
  // gives way to WARP; a WARP device lost that way leaves nothing to try.
  if (gReplacements > 2) return frameShown::Failed;
  HRESULT last = S_OK;
  const bool made = gReplacements == 1 ? makeDevice(window, {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}, &last)
                                       : makeDevice(window, {D3D_DRIVER_TYPE_WARP}, &last);
  if (!made) return frameShown::Failed;
  if (!gCalls.InitBackend()) {
    gCalls.ShutdownBackend();
    gCalls.ReleaseDevice();
    gHaveDevice = false;
    return frameShown::Failed;
  }
  return frameShown::NewDevice;
}

}  // namespace

d3d11Calls realD3D11Calls() {
  d3d11Calls c;
  c.CreateDevice = realCreateDevice;
  c.ReleaseDevice = realReleaseDevice;
  c.MakeTarget = realMakeTarget;
  c.ReleaseTarget = realReleaseTarget;
  c.ResizeBuffers = realResizeBuffers;
  c.Draw = realDraw;
  c.Present = realPresent;
  c.InitBackend = realInitBackend;
  c.ShutdownBackend = realShutdownBackend;
  return c;
}

d3d11Calls setD3D11Calls(const d3d11Calls& calls) {
  d3d11Calls old = gCalls;
  gCalls = calls;
  return old;
}

bool openD3D11Device(HWND window, std::string* why) {
  gReplacements = 0;
  HRESULT last = S_OK;
  // The hardware device first; D3D_DRIVER_TYPE_WARP is the "high performance software
  // implementation when hardware is not available".
  if (makeDevice(window, {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}, &last)) return true;
  *why = last == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) ? "d3d11.dll fehlt" : "kein Direct3D-11-Gerät";
  return false;
}

frameShown presentD3D11Frame(HWND window, int w, int h, ImVec4 clear) {
  if (!gHaveDevice) return frameShown::Failed;
  if (w <= 0 || h <= 0) return frameShown::Skipped;  // minimised: nothing to show
  if (w != gTargetW || h != gTargetH) {
    // The swap chain's buffers follow the window's size, or Present stretches them.
    gCalls.ReleaseTarget();
    gTargetW = gTargetH = 0;
    HRESULT hr = gCalls.ResizeBuffers(static_cast<UINT>(w), static_cast<UINT>(h));
    if (deviceLost(hr)) return replaceDevice(window);
    // Without a target there is nothing to draw on; the next frame tries again.
    if (FAILED(hr) || !gCalls.MakeTarget()) return frameShown::Skipped;
    gTargetW = w;
    gTargetH = h;
  }
  gCalls.Draw(clear);
  HRESULT hr = gCalls.Present();
  if (deviceLost(hr)) return replaceDevice(window);
  // DXGI_STATUS_OCCLUDED (the window is covered or the screen locked) is a success: nothing
  // was shown, and nothing is wrong.
  if (FAILED(hr)) return frameShown::Skipped;
  gReplacements = 0;
  return frameShown::Shown;
}

void closeD3D11Device() {
  gCalls.ShutdownBackend();
  gCalls.ReleaseDevice();
  gHaveDevice = false;
}

namespace {

GLFWwindow* create(int w, int h, std::string* why) {
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  GLFWwindow* win = glfwCreateWindow(w, h, "", nullptr, nullptr);
  if (!win) {
    *why = "kein Fenster";
    return nullptr;
  }
  if (!openD3D11Device(glfwGetWin32Window(win), why)) {
    glfwDestroyWindow(win);
    return nullptr;
  }
  return win;
}

bool init(GLFWwindow* win) {
  ImGui_ImplGlfw_InitForOther(win, true);
  return gCalls.InitBackend();
}

frameShown present(GLFWwindow* win, ImVec4 clear) {
  int w = 0, h = 0;
  glfwGetFramebufferSize(win, &w, &h);
  return presentD3D11Frame(glfwGetWin32Window(win), w, h, clear);
}

bool reloadFonts() {
  // The back end makes the font texture together with its shaders and other objects; made
  // here rather than at the first frame, a shader that cannot be made shows at once.
  ImGui_ImplDX11_InvalidateDeviceObjects();
  return ImGui_ImplDX11_CreateDeviceObjects();
}

texture upload(const rgbaImage& img) {
  texture t;
  t.W = img.W;
  t.H = img.H;
  if (!gDevice) return t;
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(img.W);
  desc.Height = static_cast<UINT>(img.H);
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  D3D11_SUBRESOURCE_DATA data{};
  data.pSysMem = img.Pixels.data();
  data.SysMemPitch = static_cast<UINT>(img.W) * 4;
  ID3D11Texture2D* tex = nullptr;
  if (FAILED(gDevice->CreateTexture2D(&desc, &data, &tex))) return t;
  D3D11_SHADER_RESOURCE_VIEW_DESC view{};
  view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  view.Texture2D.MipLevels = 1;
  ID3D11ShaderResourceView* srv = nullptr;
  if (FAILED(gDevice->CreateShaderResourceView(tex, &view, &srv))) srv = nullptr;
  tex->Release();
  t.Id = srv;
  return t;
}

void freeTexture(texture t) {
  if (t.Id) static_cast<ID3D11ShaderResourceView*>(t.Id)->Release();
}

void shutdown() {
  closeD3D11Device();
  ImGui_ImplGlfw_Shutdown();
}

}  // namespace

renderer direct3D11Renderer() {
  renderer r;
  r.Name = "Direct3D 11";
  r.Create = create;
  r.Init = init;
  r.NewFrame = ImGui_ImplDX11_NewFrame;
  r.Present = present;
  r.ReloadFonts = reloadFonts;
  r.Upload = upload;
  r.Free = freeTexture;
  r.Shutdown = shutdown;
  return r;
}

}  // namespace zel
