// The drawing back end under the window: one file per renderer (OpenGL 3, fixed-function
// OpenGL for displays that offer only OpenGL 2.1 or 1.1, Direct3D 11 on Windows), each a
// record of the same few calls, tried in the order the build gives (renderers_*.cc). GLFW
// stays the window and input layer under all of them, so the rest of the window code does not
// know which renderer draws.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "gui/widgets/toolkit.h"

struct GLFWwindow;

namespace zel {

// What became of a frame handed to the renderer.
enum class frameShown {
  Shown,
  // Nothing drawn this time (minimised, or the window's buffers could not follow its size
  // yet); the next frame tries again.
  Skipped,
  // The graphics device was lost (a driver update or reset, an adapter change) and a new one
  // draws from now on: every texture of the old one is gone, the fonts and images must be
  // uploaded again. The frame was not shown.
  NewDevice,
  // The device was lost and no new one could be made: this renderer cannot draw any more.
  Failed,
};

struct renderer {
  const char* Name = "";
  // Sets the window hints, creates the (hidden, untitled) window of w x h pixels and the
  // renderer's device for it. Nothing and a reason (German, for the user) when this renderer
  // cannot draw on this display; the window is gone again then.
  GLFWwindow* (*Create)(int w, int h, std::string* why) = nullptr;
  // ImGui's platform and renderer back ends for the window; after the ImGui context exists.
  bool (*Init)(GLFWwindow* win) = nullptr;
  void (*NewFrame)() = nullptr;
  // Clears the window to the colour, draws ImGui's draw data of this frame and shows it.
  frameShown (*Present)(GLFWwindow* win, ImVec4 clear) = nullptr;
  // Hands the font atlas (just built) to the card again. False when the renderer cannot draw.
  bool (*ReloadFonts)() = nullptr;
  texture (*Upload)(const rgbaImage& img) = nullptr;
  // Gives back a texture from Upload (null: the renderer frees its textures with its device).
  void (*Free)(texture t) = nullptr;
  void (*Shutdown)() = nullptr;
};

// The renderers of this build, best first.
std::vector<renderer> renderersToTry();

renderer openGL3Renderer();
renderer fixedGLRenderer();
renderer direct3D11Renderer();

// A window drawn by the first renderer that works on this display (GLFW is initialised and
// the common window hints are set).
struct openedWindow {
  GLFWwindow* Window = nullptr;
  renderer Draw;
  std::string Error;  // when there is no window: why (German, for the user)
};
openedWindow openWindow(int w, int h, const char* title);

// Tells the user that no window can be made and why, and how to measure without one; ends the
// process with status 1. With runGoingOn (the window was lost during a run), the run's task
// is abandoned as when the window is closed: no clean-up that would wait for it.
[[noreturn]] void exitNoWindow(const std::string& why, bool runGoingOn = false);

}  // namespace zel
