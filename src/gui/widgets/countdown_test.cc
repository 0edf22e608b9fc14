#include "gui/widgets/countdown.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zel {
namespace {

// Plays the UI thread by hand: each wait of the countdown first runs what was posted,
// records the status line, and then lets the test decide what happens during that second.
struct fakeUI {
  guiApp App;
  Label Status;
  Button End;
  std::vector<std::string> Shown;
  std::vector<Emphasis> Emphases;
  int Waits = 0;
  std::function<void(fakeUI&)> DuringWait;  // e.g. press "Ende"

  tickWait ticker() {
    return [this](closeSignal& sig) {
      drainUI(App);
      Shown.push_back(Status.Text);
      Emphases.push_back(Status.Importance);
      ++Waits;
      if (DuringWait) DuringWait(*this);
      return sig.fired();
    };
  }
};

TEST(Countdown, RunsToTheEndWithoutInput) {
  for (int status : {0, 1}) {
    SCOPED_TRACE(status);
    fakeUI ui;
    waitGUIClose(ui.App, ui.Status, ui.End, status, ui.ticker());
    ASSERT_EQ(ui.Waits, 180);
    EXPECT_FALSE(ui.App.QuitRequested) << "quit must be posted, not done on the run task";
    drainUI(ui.App);
    EXPECT_TRUE(ui.App.QuitRequested);
    const char* word = status == 0 ? "Fertig" : "Fehler";
    EXPECT_EQ(ui.Shown.front(), std::string(word) + " — Ende oder automatisch in 180 s …");
    EXPECT_EQ(ui.Shown.back(), std::string(word) + " — Ende oder automatisch in 1 s …");
    Emphasis want = status == 0 ? Emphasis::Success : Emphasis::Danger;
    for (size_t i = 0; i < ui.Shown.size(); ++i) {
      EXPECT_EQ(ui.Emphases[i], want);
      EXPECT_EQ(ui.Shown[i].find(" 0 s"), std::string::npos) << ui.Shown[i];
    }
    // The last text stays: no text with 0 was posted after the last wait.
    EXPECT_EQ(ui.Status.Text, ui.Shown.back());
  }
  EXPECT_EQ(countdownText(7, 42), "Fehler — Ende oder automatisch in 42 s …");
}

TEST(Countdown, EndButtonQuitsOnceAndAtOnce) {
  fakeUI ui;
  int quits = 0;
  ui.DuringWait = [](fakeUI& f) {
    ASSERT_TRUE(f.End.OnTapped) << "the end button gets its action before the first wait";
    f.End.OnTapped();
    f.End.OnTapped();
  };
  waitGUIClose(ui.App, ui.Status, ui.End, 0, ui.ticker());
  EXPECT_EQ(ui.Waits, 1);
  EXPECT_EQ(ui.Shown.front(), "Fertig — Ende oder automatisch in 180 s …");
  // A third press after the countdown returned (the loop has not ended yet) does nothing.
  ui.End.OnTapped();
  // Count the quit requests among the posted functions.
  while (!ui.App.Queue.empty()) {
    auto fn = std::move(ui.App.Queue.front());
    ui.App.Queue.pop_front();
    ui.App.QuitRequested = false;
    fn();
    if (ui.App.QuitRequested) ++quits;
  }
  EXPECT_EQ(quits, 1);
}

TEST(Countdown, SecondTickerWakesOnTheCloseSignal) {
  // A signal fired from another thread ends the wait well before the second is over;
  // the ticker's own timing belongs to the benchmarks.
  closeSignal sig;
  tickWait wait = secondTicker();
  std::thread t([&sig] { sig.fire(); sig.fire(); });
  t.join();
  EXPECT_TRUE(wait(sig));
  EXPECT_TRUE(sig.fired());
}

TEST(UIQueue, RunsInPostingOrderAcrossThreads) {
  guiApp app;
  int wakes = 0;
  app.Wake = [&wakes] { ++wakes; };
  std::vector<int> seen;
  std::thread t([&] {
    for (int i = 0; i < 100; ++i) postToUI(app, [&seen, i] { seen.push_back(i); });
  });
  t.join();
  // A function posted while draining runs in the same drain, after the others.
  postToUI(app, [&] { postToUI(app, [&seen] { seen.push_back(1000); }); });
  EXPECT_EQ(drainUI(app), 102);
  ASSERT_EQ(seen.size(), 101u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(seen.back(), 1000);
  EXPECT_EQ(wakes, 102);
}

}  // namespace
}  // namespace zel
