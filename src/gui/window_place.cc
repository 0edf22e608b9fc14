/*
 * Fits a window into the work area of the monitor that shows most of it. The frame's borders are
 * passed along with the client area, since GLFW's window position and size leave them out.
 */
#include "gui/window_place.h"

#include <algorithm>

#include <GLFW/glfw3.h>

namespace zel {

screenRect workAreaFor(GLFWwindow* win) {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  // Stays the answer without a window, or when the window overlaps no monitor.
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
      // A window from x 1800 to 2200 overlaps a monitor ending at 1920 by 120 and its right
      // neighbour by 280. Both extents must be positive, as two negative ones would multiply to a
      // positive area.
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

}  // namespace zel
