#include "gui/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include "base/product.h"
#include "base/site.h"
#include "gui/clipboard.h"
#include "gui/geometry.h"
#include "gui/keyboard.h"
#include "gui/main_view.h"
#include "gui/main_window.h"
#include "gui/renderer.h"
#include "gui/toolkit.h"
#include "platform/process.h"

namespace zel {
namespace {

// Frame rate while the progress bar animates; otherwise the loop sleeps until an event.
constexpr double kAnimationPeriod = 1.0 / 20.0;
// Frames drawn after an event so ImGui settles hover and popup states before sleeping.
constexpr int kSettleFrames = 3;

// Set by the input callbacks: something happened that needs fresh frames.
bool gInputSeen = false;
// Keys and typed characters in arrival order, handled at the start of the next frame. ImGui
// 1.86 only sees which keys are down at a frame, so a press and release between two frames
// (a fast typist, an automated test) would be lost; the queue keeps every one.
std::vector<keyEvent> gKeys;
// The content scale the window manager or the system reported last (0: none new).
float gNewScale = 0.0f;

void markInput(GLFWwindow*) { gInputSeen = true; }

void installWakeCallbacks(GLFWwindow* win) {
  // Installed before the ImGui backend, which chains to them.
  glfwSetCursorPosCallback(win, [](GLFWwindow* w, double, double) { markInput(w); });
  glfwSetMouseButtonCallback(win, [](GLFWwindow* w, int, int, int) { markInput(w); });
  glfwSetScrollCallback(win, [](GLFWwindow* w, double, double) { markInput(w); });
  glfwSetKeyCallback(win, [](GLFWwindow* w, int, int, int, int) { markInput(w); });
  glfwSetCharCallback(win, [](GLFWwindow* w, unsigned) { markInput(w); });
  glfwSetWindowFocusCallback(win, [](GLFWwindow* w, int) { markInput(w); });
  glfwSetCursorEnterCallback(win, [](GLFWwindow* w, int) { markInput(w); });
  glfwSetWindowRefreshCallback(win, markInput);
  glfwSetWindowSizeCallback(win, [](GLFWwindow* w, int, int) { markInput(w); });
  glfwSetWindowContentScaleCallback(win, [](GLFWwindow* w, float x, float) {
    gNewScale = x;
    markInput(w);
  });
}

// The key as the widgets know it. Letters go by what they type in the keyboard layout (so
// Ctrl+Z is the key labelled Z on a German keyboard too); the number block without Num Lock
// moves like the keys printed on it.
keyCode keyOf(int key, int scancode, int mods) {
  switch (key) {
    case GLFW_KEY_TAB: return keyCode::Tab;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return keyCode::Enter;
    case GLFW_KEY_SPACE: return keyCode::Space;
    case GLFW_KEY_ESCAPE: return keyCode::Escape;
    case GLFW_KEY_UP: return keyCode::Up;
    case GLFW_KEY_DOWN: return keyCode::Down;
    case GLFW_KEY_LEFT: return keyCode::Left;
    case GLFW_KEY_RIGHT: return keyCode::Right;
    case GLFW_KEY_HOME: return keyCode::Home;
    case GLFW_KEY_END: return keyCode::End;
    case GLFW_KEY_PAGE_UP: return keyCode::PageUp;
    case GLFW_KEY_PAGE_DOWN: return keyCode::PageDown;
    case GLFW_KEY_BACKSPACE: return keyCode::Backspace;
    case GLFW_KEY_DELETE: return keyCode::Delete;
    case GLFW_KEY_INSERT: return keyCode::Insert;
    case GLFW_KEY_F4: return keyCode::F4;
    default: break;
  }
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_DECIMAL && !(mods & GLFW_MOD_NUM_LOCK)) {
    static const keyCode pad[] = {keyCode::Insert,   keyCode::End,   keyCode::Down,
                                  keyCode::PageDown, keyCode::Left,  keyCode::None,
                                  keyCode::Right,    keyCode::Home,  keyCode::Up,
                                  keyCode::PageUp,   keyCode::Delete};
    return pad[key - GLFW_KEY_KP_0];
  }
  int letter = 0;
  if (const char* name = glfwGetKeyName(key, scancode); name && name[0] && !name[1])
    letter = name[0] >= 'A' && name[0] <= 'Z' ? name[0] - 'A' + 'a' : name[0];
  else if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
    letter = 'a' + (key - GLFW_KEY_A);
  switch (letter) {
    case 'a': return keyCode::A;
    case 'c': return keyCode::C;
    case 'v': return keyCode::V;
    case 'x': return keyCode::X;
    case 'y': return keyCode::Y;
    case 'z': return keyCode::Z;
    default: return keyCode::None;
  }
}

// Takes the keyboard from the ImGui backend: the widgets get their keys through gKeys and
// handleKey, and ImGui none (it has no text fields or keyboard navigation here).
void queueKeys(GLFWwindow* win) {
  glfwSetInputMode(win, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
  glfwSetKeyCallback(win, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    markInput(w);
    if (action == GLFW_RELEASE) return;
    keyCode k = keyOf(key, scancode, mods);
    if (k == keyCode::None) return;
    gKeys.push_back(
        keyPress(k, mods & GLFW_MOD_SHIFT, mods & GLFW_MOD_CONTROL, mods & GLFW_MOD_ALT));
  });
  glfwSetCharCallback(win, [](GLFWwindow* w, unsigned c) {
    markInput(w);
    gKeys.push_back(typed(static_cast<char32_t>(c)));
  });
}

// The work area of the monitor that shows most of the window (the primary one before it is
// placed), and the window manager's frame around the content.
screenRect workAreaFor(GLFWwindow* win) {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  GLFWmonitor* best = glfwGetPrimaryMonitor();
  if (win) {
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetWindowPos(win, &x, &y);
    glfwGetWindowSize(win, &w, &h);
    long most = 0;
    for (int i = 0; i < count; ++i) {
      int mx = 0, my = 0;
      glfwGetMonitorPos(monitors[i], &mx, &my);
      const GLFWvidmode* m = glfwGetVideoMode(monitors[i]);
      if (!m) continue;
      long ow = std::min(x + w, mx + m->width) - std::max(x, mx);
      long oh = std::min(y + h, my + m->height) - std::max(y, my);
      if (ow > 0 && oh > 0 && ow * oh > most) {
        most = ow * oh;
        best = monitors[i];
      }
    }
  }
  screenRect r;
  if (best) glfwGetMonitorWorkarea(best, &r.X, &r.Y, &r.W, &r.H);
  if (r.W <= 0 || r.H <= 0) r = screenRect{0, 0, 1 << 15, 1 << 15};  // unknown: no limit
  return r;
}

frameSize frameOf(GLFWwindow* win) {
  frameSize f;
  glfwGetWindowFrameSize(win, &f.Left, &f.Top, &f.Right, &f.Bottom);
  return f;
}

// Sets the content size (pixels) and moves the window so that it stays on its monitor's work
// area; the top-left corner stays where it is unless that would leave the work area.
void placeWindow(GLFWwindow* win, int w, int h) {
  screenRect r{0, 0, w, h};
  glfwGetWindowPos(win, &r.X, &r.Y);
  screenRect to = keepInside(r, frameOf(win), workAreaFor(win));
  glfwSetWindowSize(win, to.W, to.H);
  if (to.X != r.X || to.Y != r.Y) glfwSetWindowPos(win, to.X, to.Y);
}

float windowScale(GLFWwindow* win) {
  float x = 1.0f, y = 1.0f;
  glfwGetWindowContentScale(win, &x, &y);
  return x > 0.0f ? x : 1.0f;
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

}  // namespace

void runGUI() {
  if (!glfwInit()) exitNoWindow("keine Anzeige");
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  std::string appID(site::appID());
  glfwWindowHintString(GLFW_X11_CLASS_NAME, appID.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, appID.c_str());
  std::string title(kProductLine);
  // Every size of the window is in units; the display's scale turns them into pixels.
  float scale = 1.0f;
  if (GLFWmonitor* m = glfwGetPrimaryMonitor()) {
    float sy = 1.0f;
    glfwGetMonitorContentScale(m, &scale, &sy);
    if (scale <= 0.0f) scale = 1.0f;
  }
  openedWindow opened =
      openWindow(toPixels(kInitialContent.W, scale), toPixels(kInitialContent.H, scale),
                 title.c_str());
  // No glfwTerminate before the message: it unloads the input DLLs GLFW loaded, while threads
  // those DLLs started may still run in them, and the message box keeps the process alive long
  // enough for such a thread to fault in unloaded code. The process exit ends those threads
  // before any DLL detaches.
  if (!opened.Window) exitNoWindow(opened.Error);
  GLFWwindow* win = opened.Window;
  const renderer& draw = opened.Draw;
  scale = windowScale(win);
  {
    screenRect r = centredIn(toPixels(kInitialContent.W, scale), toPixels(kInitialContent.H, scale),
                             frameOf(win), workAreaFor(nullptr));
    glfwSetWindowSize(win, r.W, r.H);
    glfwSetWindowPos(win, r.X, r.Y);
  }

  std::optional<rgbaImage> logoImg = decodePNG(embeddedGUIFile("zel-logo.png"));
  if (logoImg) {
    rgbaImage icon = squareIcon(*logoImg, 64);
    GLFWimage gi{icon.W, icon.H, icon.Pixels.data()};
    glfwSetWindowIcon(win, 1, &gi);
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  applyTheme(scale);
  guiFonts fonts;
  installWakeCallbacks(win);
  bool drawing = draw.Init(win);
  queueKeys(win);
  if (!drawing || !loadFontTexture(fonts, scale, draw)) {
    glfwDestroyWindow(win);
    exitNoWindow(std::string(draw.Name) + " zeichnet nicht");
  }
  texture logo = logoImg ? draw.Upload(*logoImg) : texture{};
  logoImg.reset();

  auto w = std::make_shared<mainWindow>();
  w->App.Wake = [] { glfwPostEmptyEvent(); };
  w->Run = runMeasurement;
  // The run's growth rule works in units.
  w->ContentSize = [win, &fonts] {
    int pw = 0, ph = 0;
    glfwGetWindowSize(win, &pw, &ph);
    return contentSize{toUnits(pw, fonts.Scale), toUnits(ph, fonts.Scale)};
  };
  w->Resize = [win, &fonts](contentSize s) {
    placeWindow(win, toPixels(static_cast<float>(s.W), fonts.Scale),
                toPixels(static_cast<float>(s.H), fonts.Scale));
  };
  initMainWindow(w);
  glfwShowWindow(win);

  keyContext keys;
  keys.Edit.GetClipboard = [win] {
    const char* t = glfwGetClipboardString(win);
    return std::string(t ? t : "");
  };
  keys.Edit.SetClipboard = [win](const std::string& t) {
    glfwSetClipboardString(win, clipboardText(t).c_str());
  };
  int minHeight = 0;    // units; the window's minimum content height as last set
  bool placed = false;  // checked against the work area once the window manager framed it

  int settle = kSettleFrames;
  // Each pass waits for something to change, then draws; drawing a frame without a reason
  // would cost a core with a software renderer.
  while (!glfwWindowShouldClose(win) && !w->App.QuitRequested) {
    bool animating = w->Progress.Visible && w->Progress.Animating;
    if (settle > 0)
      glfwPollEvents();
    else if (animating)
      glfwWaitEventsTimeout(kAnimationPeriod);
    else
      glfwWaitEvents();
    // A posted change needs one frame; input needs a few so hover and popups settle.
    if (drainUI(w->App) > 0) settle = std::max(settle, 1);
    if (gInputSeen) settle = kSettleFrames;
    gInputSeen = false;
    if (w->App.QuitRequested || glfwWindowShouldClose(win)) break;

    // Moved to a monitor of another scale: fonts rasterised anew, sizes in units kept.
    if (gNewScale > 0.0f && std::fabs(gNewScale - fonts.Scale) > 0.01f) {
      contentSize units = w->ContentSize();
      applyTheme(gNewScale);
      loadFontTexture(fonts, gNewScale, draw);
      w->Resize(units);
      minHeight = 0;
    }
    gNewScale = 0.0f;

    keys.Edit.Advance = advanceOf(fonts.Regular);
    keys.Edit.LayoutKey = fonts.Generation;
    keys.Now = glfwGetTime();
    std::vector<keyEvent> pending;
    pending.swap(gKeys);
    for (const keyEvent& ev : pending) handleKey(*w, ev, keys);

    ImGuiIO& io = ImGui::GetIO();
    // The keys do not go to ImGui; the mouse still wants the modifiers (Shift+click).
    io.KeyShift = glfwGetKey(win, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS ||
                  glfwGetKey(win, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS;
    io.KeyCtrl = glfwGetKey(win, GLFW_KEY_LEFT_CONTROL) == GLFW_PRESS ||
                 glfwGetKey(win, GLFW_KEY_RIGHT_CONTROL) == GLFW_PRESS;
    io.KeyAlt = glfwGetKey(win, GLFW_KEY_LEFT_ALT) == GLFW_PRESS ||
                glfwGetKey(win, GLFW_KEY_RIGHT_ALT) == GLFW_PRESS;
    draw.NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    frameOutcome out = drawMainWindow(*w, fonts, logo);
    ImGui::Render();
    if (glyphsMissing()) {
      // A text brought characters the atlas lacks: load them and draw the frame again before
      // anything is shown, so no replacement box flashes up for a character that has a glyph.
      loadFontTexture(fonts, fonts.Scale, draw);
      settle = std::max(settle, 1);
      continue;
    }
    draw.Present(win, ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
    if (!placed) {
      // Only a shown window has its frame: the title bar must not end up off the screen.
      placed = true;
      int pw = 0, ph = 0;
      glfwGetWindowSize(win, &pw, &ph);
      placeWindow(win, pw, ph);
    }

    // Below the least size of its content the window would only scroll: say so to the
    // window manager (which keeps the user from making it smaller).
    int needed = static_cast<int>(std::ceil(out.MinContentHeight / fonts.Scale));
    if (needed != minHeight) {
      minHeight = needed;
      screenRect work = workAreaFor(win);
      glfwSetWindowSizeLimits(
          win, std::min(toPixels(kMinContentWidth, fonts.Scale), work.W),
          std::min(toPixels(static_cast<float>(minHeight), fonts.Scale), work.H), GLFW_DONT_CARE,
          GLFW_DONT_CARE);
    }
    if (settle > 0) --settle;
    if (out.Again || takeFrameRequest()) settle = std::max(settle, 1);
  }

  glfwHideWindow(win);
  // After the countdown's quit the run task is returning and is joined; after the window
  // was closed it may be anywhere inside the run.
  if (w->RunStarted && !w->RunFinished && !w->App.QuitRequested) exitAbandoningRun();
  if (w->RunThread.joinable()) w->RunThread.join();
  draw.Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(win);
  glfwTerminate();
}

}  // namespace zel
