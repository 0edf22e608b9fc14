// Where the window sits on the screen: the monitor's work area, the window manager's frame,
// and keeping the window inside the work area when it is resized.
#pragma once

#include "gui/geometry.h"

struct GLFWwindow;

namespace zel {

// The work area of the monitor that shows most of the window (the primary one for null).
screenRect workAreaFor(GLFWwindow* win);
// The window manager's frame around the content.
frameSize frameOf(GLFWwindow* win);
// Sets the content size (pixels) and moves the window so that it stays on its monitor's work
// area; the top-left corner stays where it is unless that would leave the work area.
void placeWindow(GLFWwindow* win, int w, int h);
// The window's content scale (pixels per unit).
float windowScale(GLFWwindow* win);

}  // namespace zel
