#include "gui/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include "base/product.h"
#include "base/site.h"
#include "gui/clipboard.h"
#include "gui/geometry.h"
#include "gui/widgets/keyboard.h"
#include "gui/main_view.h"
#include "gui/widgets/main_window.h"
#include "gui/render/renderer.h"
#include "gui/widgets/toolkit.h"
#include "gui/window_a11y.h"
#include "gui/window_input.h"
#include "gui/window_libs.h"
#include "gui/window_logo.h"
#include "gui/window_place.h"
#include "platform/memory.h"
#include "platform/process.h"

namespace zel {
namespace {

// Frame rate while the progress bar animates; otherwise the loop sleeps until an event.
constexpr double kAnimationPeriod = 1.0 / 20.0;
// Frames drawn after an event so ImGui settles hover and popup states before sleeping.
constexpr int kSettleFrames = 3;

// Everything the event loop works with, from the open window to the teardown.
struct guiSession {
  GLFWwindow* Win = nullptr;
  renderer Draw;
  guiFonts Fonts;
  texture Logo;
  std::shared_ptr<mainWindow> W;
  keyContext Keys;
  int MinHeight = 0;    // units; the window's minimum content height as last set
  bool Placed = false;  // checked against the work area once the window manager framed it
  int Settle = kSettleFrames;
  a11yLink A11y;
  logoDecode LogoDecode;
  // While the window is minimised or maximised the growth rule works on the size it had
  // before, and a new size waits until the window is restored.
  contentSize LastSize{};
  std::optional<contentSize> PendingSize;
};

// Minimised, Windows reports a client area of 0 x 0 at -32000, -32000: no size to grow from
// and no place to keep on a monitor.
bool minimised(GLFWwindow* win) { return glfwGetWindowAttrib(win, GLFW_ICONIFIED) == GLFW_TRUE; }

// Maximised, the window fills the work area because the user asked for that: growth must not
// shrink or move it out of that state. Like a minimised one, it keeps the growth until it is
// restored, to the size it had before.
bool sizeHeld(GLFWwindow* win) {
  return minimised(win) || glfwGetWindowAttrib(win, GLFW_MAXIMIZED) == GLFW_TRUE;
}

// Fonts for the scale, in the atlas and on the graphics card; the pixel copies are freed.
bool loadFontTexture(guiFonts& fonts, float scale, const renderer& r) {
  buildFonts(fonts, scale);
  bool ok = r.ReloadFonts();
  ImGui::GetIO().Fonts->ClearTexData();
  return ok;
}

// Ends the process after the window closed while the run task still works: the task may
// be inside a probe or the portal post and must not be joined; whatever it had not sent
// is abandoned. The tool a probe is running ends with the process. Output written so far is
// flushed first.
[[noreturn]] void exitAbandoningRun() {
  endRunningChildren();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

// The hidden window, at the display's scale, centred on the primary monitor's work area; the
// logo is being decoded meanwhile.
void openMainWindow(guiSession& s) {
  if (std::string why = loadWindowLibs(); !why.empty()) exitNoWindow(why);
  if (!glfwInit()) exitNoWindow("keine Anzeige");
  // Every size of the window is in units; the display's scale turns them into pixels.
  float scale = 1.0f;
  if (GLFWmonitor* m = glfwGetPrimaryMonitor()) {
    float sy = 1.0f;
    glfwGetMonitorContentScale(m, &scale, &sy);
    if (scale <= 0.0f) scale = 1.0f;
  }
  startLogoDecode(&s.LogoDecode, scale);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  std::string appID(site::appID());
  glfwWindowHintString(GLFW_X11_CLASS_NAME, appID.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, appID.c_str());
  std::string title(kProductLine);
  openedWindow opened =
      openWindow(toPixels(kInitialContent.W, scale), toPixels(kInitialContent.H, scale),
                 title.c_str());
  // No glfwTerminate before the message: it unloads the input DLLs GLFW loaded, while threads
  // those DLLs started may still run in them, and the message box keeps the process alive long
  // enough for such a thread to fault in unloaded code. The process exit ends those threads
  // before any DLL detaches.
  if (!opened.Window) exitNoWindow(opened.Error);
  s.Win = opened.Window;
  s.Draw = opened.Draw;
  scale = windowScale(s.Win);
  screenRect r = centredIn(toPixels(kInitialContent.W, scale), toPixels(kInitialContent.H, scale),
                           frameOf(s.Win), workAreaFor(nullptr));
  glfwSetWindowSize(s.Win, r.W, r.H);
  glfwSetWindowPos(s.Win, r.X, r.Y);
}

// The header's logo on the card again, for the fonts' scale (a new device, another monitor).
void reloadLogo(guiSession& s) {
  if (s.Draw.Free) s.Draw.Free(s.Logo);
  s.Logo = texture{};
  if (std::optional<rgbaImage> img = decodeHeaderLogo(s.Fonts.Scale)) s.Logo = s.Draw.Upload(*img);
}

// ImGui's context, theme and fonts, the renderer's back end and the input callbacks; the
// logo on the card and as the window's icon.
void setUpImGui(guiSession& s) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  float scale = windowScale(s.Win);
  applyTheme(scale);
  installWakeCallbacks(s.Win);
  bool drawing = s.Draw.Init(s.Win);
  queueKeys(s.Win);
  if (!drawing || !loadFontTexture(s.Fonts, scale, s.Draw)) {
    glfwDestroyWindow(s.Win);
    exitNoWindow(std::string(s.Draw.Name) + " zeichnet nicht");
  }
  // The decoded logo is not kept (5 MB): the card holds it.
  logoImages logo = takeLogo(&s.LogoDecode);
  // The window opened on a monitor of another scale than the primary one.
  if (logo.Header && std::fabs(logo.Scale - scale) > 0.01f) logo.Header = decodeHeaderLogo(scale);
  if (logo.Icon) {
    GLFWimage gi{logo.Icon->W, logo.Icon->H, logo.Icon->Pixels.data()};
    glfwSetWindowIcon(s.Win, 1, &gi);
  }
  s.Logo = logo.Header ? s.Draw.Upload(*logo.Header) : texture{};
}

// The window's records, wired to the window; then the window is shown.
void showMainWindow(guiSession& s) {
  auto w = std::make_shared<mainWindow>();
  GLFWwindow* win = s.Win;
  guiFonts& fonts = s.Fonts;
  w->App.Wake = [] { glfwPostEmptyEvent(); };
  w->Run = runMeasurement;
  // The run's growth rule works in units.
  w->ContentSize = [&s, win, &fonts] {
    if (sizeHeld(win)) return s.PendingSize ? *s.PendingSize : s.LastSize;
    int pw = 0, ph = 0;
    glfwGetWindowSize(win, &pw, &ph);
    s.LastSize = contentSize{toUnits(pw, fonts.Scale), toUnits(ph, fonts.Scale)};
    return s.LastSize;
  };
  w->Resize = [&s, win, &fonts](contentSize c) {
    if (sizeHeld(win)) {
      s.PendingSize = c;
      return;
    }
    placeWindow(win, toPixels(static_cast<float>(c.W), fonts.Scale),
                toPixels(static_cast<float>(c.H), fonts.Scale));
  };
  initMainWindow(w);
  s.W = w;
  glfwShowWindow(win);

  s.Keys.Edit.GetClipboard = [win] {
    const char* t = glfwGetClipboardString(win);
    return std::string(t ? t : "");
  };
  s.Keys.Edit.SetClipboard = [win](const std::string& t) {
    glfwSetClipboardString(win, clipboardText(t).c_str());
  };
}

// Waits for something to change (or, settling, only polls).
void awaitChange(guiSession& s) {
  mainWindow& w = *s.W;
  bool animating = w.Progress.Visible && w.Progress.Animating;
  if (s.Settle > 0)
    glfwPollEvents();
  else if (animating)
    glfwWaitEventsTimeout(kAnimationPeriod);
  else
    glfwWaitEvents();
}

// The graphics device is gone and no new one draws: the window cannot go on. A run that is
// going on is abandoned as when the window is closed.
[[noreturn]] void loseWindow(guiSession& s) {
  glfwHideWindow(s.Win);
  exitNoWindow(std::string(s.Draw.Name) + " zeichnet nicht", s.W->RunStarted && !s.W->RunFinished);
}

// Takes in what changed: posted changes, input, a restore from the task bar, a new display
// scale, the keys. False when the loop is to end.
bool takeInChange(guiSession& s) {
  mainWindow& w = *s.W;
  // A posted change needs one frame; input needs a few so hover and popups settle.
  if (drainUI(w.App) > 0) s.Settle = std::max(s.Settle, 1);
  windowInput& in = input();
  if (in.Seen) s.Settle = kSettleFrames;
  in.Seen = false;
  if (w.App.QuitRequested || glfwWindowShouldClose(s.Win)) return false;

  // Back from the task bar or from filling the screen: the growth that came meanwhile applies
  // now, and the window is kept on its monitor's work area from its restored place.
  if (in.Restored && !sizeHeld(s.Win)) {
    in.Restored = false;
    if (s.PendingSize) {
      contentSize c = *s.PendingSize;
      s.PendingSize.reset();
      w.Resize(c);
    }
    s.MinHeight = 0;
  }

  // Moved to a monitor of another scale: fonts rasterised anew, sizes in units kept.
  if (in.NewScale > 0.0f && std::fabs(in.NewScale - s.Fonts.Scale) > 0.01f) {
    contentSize units = w.ContentSize();
    applyTheme(in.NewScale);
    loadFontTexture(s.Fonts, in.NewScale, s.Draw);
    reloadLogo(s);
    w.Resize(units);
    s.MinHeight = 0;
  }
  in.NewScale = 0.0f;

  s.Keys.Edit.Advance = advanceOf(s.Fonts.Regular);
  s.Keys.Edit.LayoutKey = s.Fonts.Generation;
  s.Keys.Now = glfwGetTime();
  std::vector<keyEvent> pending;
  pending.swap(in.Keys);
  for (const keyEvent& ev : pending) handleKey(w, ev, s.Keys);
  return true;
}

// Draws and shows one frame; false when it was not shown (the fonts lacked glyphs and the
// frame is drawn again). Where the parts went goes to *layout when given.
bool drawFrame(guiSession& s, a11yLayout* layout) {
  // Nothing to show on the task bar; the next change after the restore draws.
  if (minimised(s.Win)) {
    s.Settle = 0;
    return false;
  }
  (void)s.W->ContentSize();  // the size to grow from, should the window be minimised or maximised next
  passModifiers(s.Win);  // the keys do not go to ImGui; the mouse still wants the modifiers
  s.Draw.NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  frameOutcome out = drawMainWindow(*s.W, s.Fonts, s.Logo, layout);
  ImGui::Render();
  if (glyphsMissing()) {
    // A text brought characters the atlas lacks: load them and draw the frame again before
    // anything is shown, so no replacement box flashes up for a character that has a glyph.
    loadFontTexture(s.Fonts, s.Fonts.Scale, s.Draw);
    s.Settle = std::max(s.Settle, 1);
    return false;
  }
  const frameShown shown = s.Draw.Present(s.Win, ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
  if (shown == frameShown::Failed) loseWindow(s);
  if (shown == frameShown::NewDevice) {
    // The fonts and the logo were on the old device: up again on the new one (the logo
    // decoded anew), and the frame drawn anew.
    if (!loadFontTexture(s.Fonts, s.Fonts.Scale, s.Draw)) loseWindow(s);
    reloadLogo(s);
    s.Settle = std::max(s.Settle, 1);
    return false;
  }
  if (!s.Placed) {
    // Only a shown window has its frame: the title bar must not end up off the screen.
    s.Placed = true;
    int pw = 0, ph = 0;
    glfwGetWindowSize(s.Win, &pw, &ph);
    placeWindow(s.Win, pw, ph);
  }

  // Below the least size of its content the window would only scroll: say so to the
  // window manager (which keeps the user from making it smaller). A maximised window cannot be
  // dragged smaller, so the limit waits for the restore (which sets it anew): GLFW applies a
  // limit by moving the window onto its own rectangle, and under Wine that move takes a
  // maximised window out of that state.
  int needed = static_cast<int>(std::ceil(out.MinContentHeight / s.Fonts.Scale));
  if (needed != s.MinHeight && !sizeHeld(s.Win)) {
    s.MinHeight = needed;
    screenRect work = workAreaFor(s.Win);
    glfwSetWindowSizeLimits(
        s.Win, std::min(toPixels(kMinContentWidth, s.Fonts.Scale), work.W),
        std::min(toPixels(static_cast<float>(s.MinHeight), s.Fonts.Scale), work.H),
        GLFW_DONT_CARE, GLFW_DONT_CARE);
  }
  if (s.Settle > 0) --s.Settle;
  if (out.Again || takeFrameRequest()) s.Settle = std::max(s.Settle, 1);
  return true;
}

void closeMainWindow(guiSession& s) {
  mainWindow& w = *s.W;
  stopA11y(s.A11y);
  glfwHideWindow(s.Win);
  // After the countdown's quit the run task is returning and is joined; after the window
  // was closed it may be anywhere inside the run.
  if (w.RunStarted && !w.RunFinished && !w.App.QuitRequested) exitAbandoningRun();
  if (w.RunThread.joinable()) w.RunThread.join();
  if (s.Draw.Free) s.Draw.Free(s.Logo);
  s.Draw.Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(s.Win);
  glfwTerminate();
}

}  // namespace

void runGUI() {
  // The logo's decoding and the font atlas free buffers of megabytes while the window starts.
  mapLargeBlocksApart();
  guiSession s;
  openMainWindow(s);
  setUpImGui(s);
  showMainWindow(s);
  startA11y(s.A11y, s.Win, s.W);
  // One frame: what changed, then drawing; false once the window is to close. The
  // accessibility tree is built on drawn frames only, so an idle window stays idle with a
  // reader attached.
  a11yLayout layout;
  auto frame = [&]() -> bool {
    windowInput& in = input();
    in.InFrame = true;
    struct leave {
      ~leave() { input().InFrame = false; }
    } leaving;
    if (!takeInChange(s)) return false;
    bool a11y = a11yWanted(s.A11y);
    if (drawFrame(s, a11y ? &layout : nullptr) && a11y) publishFrame(s.A11y, s.Win, *s.W, layout);
    return true;
  };
  input().DrawNow = [&] {
    if (!minimised(s.Win)) frame();
  };
  // Each pass waits for something to change, then draws; drawing a frame without a reason
  // would cost a core with a software renderer.
  while (!glfwWindowShouldClose(s.Win) && !s.W->App.QuitRequested) {
    awaitChange(s);
    if (!frame()) break;
  }
  input().DrawNow = nullptr;
  closeMainWindow(s);
}

}  // namespace zel
