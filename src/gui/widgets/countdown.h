// The closing countdown after a run: the status line counts 180 seconds down, then the
// application quits; the end button quits at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "gui/widgets/ui_queue.h"
#include "gui/widgets/widgets.h"

namespace zel {

inline constexpr int kCloseSeconds = 180;

// A one-shot event, fired at most once however often fire() is called.
struct closeSignal {
  std::mutex M;
  std::condition_variable CV;
  bool Fired = false;
  std::once_flag Once;
  void fire();
  bool fired();
};

// Waits for the next tick or for the close signal; true when the close signal fired.
using tickWait = std::function<bool(closeSignal&)>;

// A 1-second ticker: the k-th call returns at the k-th whole second after the first call
// (no drift from the work between calls), or earlier when the signal fires.
tickWait secondTicker();

// "Fehler — …" for a failed run (status not 0), "Fertig — …" for a successful one.
std::string countdownText(int runStatus, int seconds);
Emphasis countdownEmphasis(int runStatus);

// Runs on the run task: gives the end button its action, shows the countdown in the status
// line and quits the application after the 180th tick or when the end button was pressed.
// Every widget change and the quit are posted to the UI thread.
void waitGUIClose(guiApp& app, Label& status, Button& end, int runStatus,
                  tickWait wait = secondTicker());

}  // namespace zel
