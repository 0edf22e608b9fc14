/*
 * Counts down in the status line after a run and then asks the application to quit. waitGUIClose
 * runs off the UI thread, so it posts its widget changes to the UI queue and blocks in the ticker
 * between them. The end button's action fires a shared closeSignal, whose condition variable cuts
 * the current wait short.
 */
#include "gui/widgets/countdown.h"

#include <chrono>

#include <fmt/format.h>

namespace zel {

void closeSignal::fire() {
  std::call_once(Once, [this] {
    {
      // Set under the lock, so a waiter that has just found Fired false cannot go to sleep and
      // miss the notification.
      std::lock_guard<std::mutex> lock(M);
      Fired = true;
    }
    CV.notify_all();
  });
}

bool closeSignal::fired() {
  std::lock_guard<std::mutex> lock(M);
  return Fired;
}

tickWait secondTicker() {
  using clock = std::chrono::steady_clock;
  struct state {
    bool Started = false;
    clock::time_point Start;
    long Ticks = 0;
  };
  // Shared, so copies of the returned function continue the same count.
  auto st = std::make_shared<state>();
  return [st](closeSignal& sig) {
    if (!st->Started) {
      st->Started = true;
      st->Start = clock::now();
    }
    ++st->Ticks;
    // Measured from the first call: the third tick is due at Start + 3 s however long the work in
    // between took.
    auto deadline = st->Start + std::chrono::seconds(st->Ticks);
    std::unique_lock<std::mutex> lock(sig.M);
    // The predicate is tested before sleeping, so a signal fired earlier returns at once, and
    // spurious wakeups don't end the wait.
    return sig.CV.wait_until(lock, deadline, [&sig] { return sig.Fired; });
  };
}

std::string countdownText(int runStatus, int seconds) {
  return runStatus != 0 ? fmt::format("Fehler — Ende oder automatisch in {} s …", seconds)
                        : fmt::format("Fertig — Ende oder automatisch in {} s …", seconds);
}

Emphasis countdownEmphasis(int runStatus) {
  return runStatus != 0 ? Emphasis::Danger : Emphasis::Success;
}

void waitGUIClose(guiApp& app, Label& status, Button& end, int runStatus, tickWait wait) {
  // The button may be pressed after this function returned (until the loop ends), so the
  // signal lives as long as the button's action.
  auto sig = std::make_shared<closeSignal>();
  postToUI(app, [&end, sig] { end.OnTapped = [sig] { sig->fire(); }; });

  Emphasis emphasis = countdownEmphasis(runStatus);
  // Shows 180 down to 1; after the last wait the loop ends without posting a 0.
  for (int n = kCloseSeconds; n > 0;) {
    std::string text = countdownText(runStatus, n);
    postToUI(app, [&status, text, emphasis] {
      status.Text = text;
      status.Importance = emphasis;
    });
    bool closed = wait(*sig);
    --n;
    if (closed) break;
  }
  quitApp(app);
}

}  // namespace zel
