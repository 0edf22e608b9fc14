// The Direct3D 11 renderer's answers to what real drivers do (a device removed or reset, a
// swap chain that cannot follow the window's size), with the device calls replaced by a
// scripted stand-in: Wine's device is never removed.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "gui/render/d3d11_win32.h"

namespace zel {
namespace {

// What the stand-in answers, call by call (S_OK once a list is used up), and what it saw.
struct script {
  std::deque<HRESULT> Create, Resize, Present;
  std::deque<bool> Target;
  std::vector<std::string> Log;
};
script* gScript = nullptr;

HRESULT next(std::deque<HRESULT>& q) {
  if (q.empty()) return S_OK;
  HRESULT hr = q.front();
  q.pop_front();
  return hr;
}

d3d11Calls scripted() {
  d3d11Calls c;
  c.CreateDevice = [](HWND, D3D_DRIVER_TYPE type) {
    gScript->Log.push_back(type == D3D_DRIVER_TYPE_HARDWARE ? "create hardware" : "create warp");
    return next(gScript->Create);
  };
  c.ReleaseDevice = [] { gScript->Log.push_back("release device"); };
  c.MakeTarget = [] {
    bool ok = gScript->Target.empty() || gScript->Target.front();
    if (!gScript->Target.empty()) gScript->Target.pop_front();
    gScript->Log.push_back(ok ? "target" : "no target");
    return ok;
  };
  c.ReleaseTarget = [] { gScript->Log.push_back("release target"); };
  c.ResizeBuffers = [](UINT w, UINT h) {
    gScript->Log.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    return next(gScript->Resize);
  };
  c.Draw = [](ImVec4) { gScript->Log.push_back("draw"); };
  c.Present = [] {
    gScript->Log.push_back("present");
    return next(gScript->Present);
  };
  c.InitBackend = [] {
    gScript->Log.push_back("backend up");
    return true;
  };
  c.ShutdownBackend = [] { gScript->Log.push_back("backend down"); };
  return c;
}

class D3D11Renderer : public ::testing::Test {
 protected:
  void SetUp() override {
    gScript = &s;
    old = setD3D11Calls(scripted());
  }
  void TearDown() override {
    closeD3D11Device();
    setD3D11Calls(old);
    gScript = nullptr;
  }
  // Opens the device (the log of that cleared), then draws frames of w x h.
  void open() {
    std::string why;
    ASSERT_TRUE(openD3D11Device(nullptr, &why)) << why;
    s.Log.clear();
  }
  frameShown frame(int w = 800, int h = 600) { return presentD3D11Frame(nullptr, w, h, ImVec4{}); }
  std::vector<std::string> log() {
    std::vector<std::string> out;
    out.swap(s.Log);
    return out;
  }

  script s;
  d3d11Calls old;
};

using lines = std::vector<std::string>;
const HRESULT kRemoved = DXGI_ERROR_DEVICE_REMOVED;
const HRESULT kReset = DXGI_ERROR_DEVICE_RESET;

TEST_F(D3D11Renderer, OpensHardwareThenWARPThenNothing) {
  std::string why;
  s.Create = {E_FAIL};
  ASSERT_TRUE(openD3D11Device(nullptr, &why));
  EXPECT_EQ(log(), (lines{"create hardware", "release device", "create warp", "target"}));
  closeD3D11Device();

  s.Create = {E_FAIL, DXGI_ERROR_UNSUPPORTED};
  EXPECT_FALSE(openD3D11Device(nullptr, &why));
  EXPECT_EQ(why, "kein Direct3D-11-Gerät");
  s.Create = {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)};
  EXPECT_FALSE(openD3D11Device(nullptr, &why));
  EXPECT_EQ(why, "d3d11.dll fehlt");
  // A device without a render target is no device.
  s.Create = {};
  s.Target = {false, false};
  EXPECT_FALSE(openD3D11Device(nullptr, &why));
}

TEST_F(D3D11Renderer, FramesFollowTheWindowsSize) {
  open();
  EXPECT_EQ(frame(800, 600), frameShown::Shown);
  // The target is unbound and released before the buffers change size.
  EXPECT_EQ(log(), (lines{"release target", "resize 800x600", "target", "draw", "present"}));
  EXPECT_EQ(frame(800, 600), frameShown::Shown);
  EXPECT_EQ(log(), (lines{"draw", "present"}));
  // Minimised: nothing at all.
  EXPECT_EQ(frame(0, 0), frameShown::Skipped);
  EXPECT_EQ(log(), lines{});
  // A resize that fails leaves no target: nothing is drawn, and the next frame tries again.
  s.Resize = {E_OUTOFMEMORY};
  EXPECT_EQ(frame(900, 700), frameShown::Skipped);
  EXPECT_EQ(log(), (lines{"release target", "resize 900x700"}));
  s.Target = {false};
  EXPECT_EQ(frame(900, 700), frameShown::Skipped);
  EXPECT_EQ(log(), (lines{"release target", "resize 900x700", "no target"}));
  EXPECT_EQ(frame(900, 700), frameShown::Shown);
  EXPECT_EQ(log(), (lines{"release target", "resize 900x700", "target", "draw", "present"}));
  // A covered window's Present succeeds with a status; an error other than a lost device
  // skips the frame.
  s.Present = {DXGI_STATUS_OCCLUDED, E_FAIL};
  EXPECT_EQ(frame(900, 700), frameShown::Shown);
  EXPECT_EQ(frame(900, 700), frameShown::Skipped);
}

TEST_F(D3D11Renderer, ALostDeviceIsReplaced) {
  const struct {
    const char* name;
    HRESULT resize, present;
    std::deque<HRESULT> create;
    lines want;
  } cases[] = {
      {"removed at Present", S_OK, kRemoved, {},
       {"draw", "present", "backend down", "release device", "create hardware", "target", "backend up"}},
      {"reset at Present", S_OK, kReset, {},
       {"draw", "present", "backend down", "release device", "create hardware", "target", "backend up"}},
      {"removed at ResizeBuffers", kRemoved, S_OK, {},
       {"release target", "resize 1024x600", "backend down", "release device", "create hardware", "target",
        "backend up"}},
      {"hardware gone during the rebuild: WARP", S_OK, kRemoved, {kRemoved},
       {"draw", "present", "backend down", "release device", "create hardware", "release device", "create warp",
        "target", "backend up"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    ASSERT_EQ(frame(), frameShown::Shown);
    log();
    const bool atResize = c.resize != S_OK;
    s.Resize = {c.resize};
    s.Present = {c.present};
    s.Create = c.create;
    EXPECT_EQ(frame(atResize ? 1024 : 800, 600), frameShown::NewDevice);
    EXPECT_EQ(log(), c.want);
    // The new device draws: its buffers get the window's size first.
    EXPECT_EQ(frame(), frameShown::Shown);
    EXPECT_EQ(log(), (lines{"release target", "resize 800x600", "target", "draw", "present"}));
    closeD3D11Device();
  }
}

TEST_F(D3D11Renderer, ADeviceLostAgainBeforeAFrameGivesWayToWARPThenToNothing) {
  open();
  ASSERT_EQ(frame(), frameShown::Shown);
  s.Present = {kRemoved, kRemoved, kRemoved};
  EXPECT_EQ(frame(), frameShown::NewDevice);
  log();
  EXPECT_EQ(frame(), frameShown::NewDevice);
  EXPECT_EQ(log(), (lines{"release target", "resize 800x600", "target", "draw", "present", "backend down",
                          "release device", "create warp", "target", "backend up"}));
  EXPECT_EQ(frame(), frameShown::Failed);
  EXPECT_EQ(frame(), frameShown::Failed);  // and it stays so

  // A frame shown in between starts afresh with the hardware device.
  closeD3D11Device();
  open();
  s.Present = {S_OK, kRemoved, S_OK, kRemoved};
  EXPECT_EQ(frame(), frameShown::Shown);
  EXPECT_EQ(frame(), frameShown::NewDevice);
  EXPECT_EQ(frame(), frameShown::Shown);
  log();
  EXPECT_EQ(frame(), frameShown::NewDevice);
  EXPECT_EQ(log()[4], "create hardware");
}

TEST_F(D3D11Renderer, NoDeviceLeftIsFailed) {
  open();
  ASSERT_EQ(frame(), frameShown::Shown);
  log();
  s.Present = {kRemoved};
  s.Create = {kRemoved, E_OUTOFMEMORY};
  EXPECT_EQ(frame(), frameShown::Failed);
  EXPECT_EQ(log(), (lines{"draw", "present", "backend down", "release device", "create hardware",
                          "release device", "create warp", "release device"}));
}

}  // namespace
}  // namespace zel
