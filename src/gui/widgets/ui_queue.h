// The application object of the window: a queue of functions that other threads hand to the
// UI thread, and the quit request. Free of toolkit types so it can be tested headless.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace zel {

struct guiApp {
  // Wakes the UI thread's event loop (glfwPostEmptyEvent in the window); may be empty.
  std::function<void()> Wake;
  std::mutex M;
  std::deque<std::function<void()>> Queue;
  bool QuitRequested = false;  // UI thread only
};

// Queues fn to run on the UI thread after everything posted before it; never waits.
void postToUI(guiApp& app, std::function<void()> fn);

// Runs every queued function in posting order; functions posted meanwhile run too.
// Called on the UI thread only. Returns how many ran.
int drainUI(guiApp& app);

// Posts a call that ends the event loop.
void quitApp(guiApp& app);

}  // namespace zel
