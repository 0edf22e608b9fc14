#include "gui/render/renderer.h"

#include <cstdio>
#include <cstdlib>

#include <GLFW/glfw3.h>

#include "base/product.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace zel {

openedWindow openWindow(int w, int h, const char* title) {
  openedWindow out;
  for (const renderer& r : renderersToTry()) {
    // Untitled until it draws: a window that a renderer tried and gave up on must not be
    // taken for the program's window, by the user's tools or by a test.
    out.Window = r.Create(w, h, &out.Error);
    if (out.Window) {
      glfwSetWindowTitle(out.Window, title);
      out.Draw = r;
      out.Error.clear();
      return out;
    }
  }
  return out;
}

void exitNoWindow(const std::string& why, bool runGoingOn) {
  std::string text = "Fehler: Fenster kann nicht geöffnet werden (" + why +
                     ").\nDie Messung läuft auch ohne Fenster: mit ZEL_IPERF_CLI=1 in der "
                     "Konsole starten.";
  showErrorMessage(kProductLine, text);
  if (!runGoingOn) std::exit(1);
  // The run's task may be inside a probe or the portal post: static destructors must not run
  // under it. The tool a probe runs ends with the process.
  endRunningChildren();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace zel
