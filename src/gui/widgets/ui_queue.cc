#include "gui/widgets/ui_queue.h"

#include <utility>

namespace zel {

void postToUI(guiApp& app, std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(app.M);
    app.Queue.push_back(std::move(fn));
  }
  // Wake after unlocking: the UI thread drains right away and must not find the lock held.
  if (app.Wake) app.Wake();
}

int drainUI(guiApp& app) {
  int ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(app.M);
      if (app.Queue.empty()) return ran;
      fn = std::move(app.Queue.front());
      app.Queue.pop_front();
    }
    // Run outside the lock: a queued function may post again.
    if (fn) fn();
    ++ran;
  }
}

void quitApp(guiApp& app) {
  postToUI(app, [&app] { app.QuitRequested = true; });
}

}  // namespace zel
