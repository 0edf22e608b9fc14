// The Direct3D 11 renderer's device handling, open to tests: the calls that fail on real
// graphics hardware (a device removed by a driver update or reset, a swap chain that cannot
// follow the window's size) sit in a record that a test replaces, so that every failure path
// can be taken without such hardware. Only render/d3d11_win32.cc and its test use this.
#pragma once

#include <windows.h>

#include <d3d11.h>

#include <string>

#include "gui/render/renderer.h"

namespace zel {

// The renderer's device calls; the real ones work on the renderer's one device, swap chain
// and render target.
struct d3d11Calls {
  // Makes the device, its immediate context and the window's swap chain with this driver type.
  HRESULT (*CreateDevice)(HWND window, D3D_DRIVER_TYPE type) = nullptr;
  // Leaves fullscreen and releases the target, the swap chain, the context and the device.
  void (*ReleaseDevice)() = nullptr;
  // The render target view of the swap chain's back buffer; false when it cannot be made.
  bool (*MakeTarget)() = nullptr;
  // Unbinds the render target from the context and releases it.
  void (*ReleaseTarget)() = nullptr;
  HRESULT (*ResizeBuffers)(UINT w, UINT h) = nullptr;
  // Clears the target to the colour and draws ImGui's draw data of this frame on it.
  void (*Draw)(ImVec4 clear) = nullptr;
  HRESULT (*Present)() = nullptr;
  // ImGui's Direct3D 11 back end for the device, and its end.
  bool (*InitBackend)() = nullptr;
  void (*ShutdownBackend)() = nullptr;
};

d3d11Calls realD3D11Calls();
// Replaces the calls; returns the previous ones.
d3d11Calls setD3D11Calls(const d3d11Calls& calls);

// Makes the device for the window: the hardware device, else WARP. False and the reason
// (German, for the user) when neither can be made.
bool openD3D11Device(HWND window, std::string* why);
// One frame on a window whose client area is w x h pixels (0 x 0 while minimised): the swap
// chain follows the size, the frame is drawn and shown. A lost device is replaced (see
// frameShown::NewDevice): the hardware device first, then WARP; a device lost again before
// any frame was shown on it is replaced by WARP only, and when that is lost too before a
// frame was shown, the result is Failed.
frameShown presentD3D11Frame(HWND window, int w, int h, ImVec4 clear);
// Ends ImGui's back end (when it runs) and releases the device.
void closeD3D11Device();

}  // namespace zel
