#include "gui/widgets/main_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>

#include "app/departments.h"

namespace zel {
namespace {

TEST(MainWindow, DescriptionForRun) {
  // "ü" takes two bytes in UTF-8. After 799 letters it would end at byte 801 and is dropped whole;
  // after 798 it ends exactly at 800 and stays, while "abc" goes.
  struct row {
    const char* name;
    std::string in, want;
  } rows[] = {
      {"trimmed", "  Raum 2.14 \n", "Raum 2.14"},
      {"blanks only", "  \t \n ", ""},
      {"1000 bytes", std::string(1000, 'x'), std::string(800, 'x')},
      {"exactly 800", std::string(800, 'y'), std::string(800, 'y')},
      {"cut inside ü moves back", std::string(799, 'z') + "ü", std::string(799, 'z')},
      {"ü ending at 800 stays", std::string(798, 'z') + "ü" + "abc", std::string(798, 'z') + "ü"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(descriptionForRun(r.in), r.want);
  }
}

TEST(MainWindow, DepartmentEnablesStartAndStartNeedsADepartment) {
  auto w = std::make_shared<mainWindow>();
  initMainWindow(w);
  ASSERT_EQ(w->Department.Options.size(), departmentTable().size());
  EXPECT_FALSE(w->Start.Enabled);
  EXPECT_EQ(w->Status.Text, "Fachbereich wählen, dann starten.");

  // Tapping start without a selection (e.g. the button enabled by hand) only warns.
  onStartTapped(w);
  EXPECT_EQ(w->Status.Text, "Bitte einen Fachbereich wählen.");
  EXPECT_EQ(w->Status.Importance, Emphasis::Warning);
  EXPECT_TRUE(w->ControlsVisible);
  EXPECT_TRUE(w->Department.Enabled);
  // No run thread exists at this point, so this window needs no join before it is destroyed.
  EXPECT_FALSE(w->RunStarted);

  onDepartmentChosen(*w, "keine Abteilung");
  EXPECT_FALSE(w->Start.Enabled);

  for (size_t i = 0; i < w->Department.Options.size(); ++i) {
    SCOPED_TRACE(w->Department.Options[i]);
    // The handler only ever switches the button on, so without this reset every later department
    // would pass on the first one's effect.
    w->Start.Enabled = false;
    w->Department.Selected = static_cast<int>(i);
    w->Department.OnChanged(w->Department.Options[i]);
    EXPECT_TRUE(w->Start.Enabled);
    EXPECT_EQ(w->Status.Text, "Bereit — Messung starten.");
    EXPECT_EQ(w->Status.Importance, Emphasis::Standard);
  }
}

// Plays the UI thread: drains what the run task posts until the application quits.
void runUIUntilQuit(mainWindow& w, std::mutex& m, std::condition_variable& cv, int& wakes) {
  // One deadline for all rounds together, not a fresh minute for each wait.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a hang, not a slow machine
  while (!w.App.QuitRequested) {
    {
      std::unique_lock<std::mutex> lock(m);
      ASSERT_TRUE(cv.wait_until(lock, limit, [&] { return wakes > 0; })) << "run task hangs";
      // One drain may answer several wakes. A wake that arrives during the drain counts again from
      // zero and starts the next round, so it is not lost.
      wakes = 0;
    }
    // Runs without the lock, because Wake takes the same mutex and the run thread would otherwise
    // be held up during the drain.
    drainUI(w.App);
  }
}

TEST(MainWindow, RunFeedsLogGridGrowthAndCountdown) {
  auto w = std::make_shared<mainWindow>();
  std::mutex m;
  std::condition_variable cv;
  int wakes = 0;
  w->App.Wake = [&] {
    std::lock_guard<std::mutex> lock(m);
    ++wakes;
    cv.notify_all();
  };
  contentSize size{860, 640};
  std::vector<contentSize> resizes;
  w->ContentSize = [&size] { return size; };
  // Storing the new size lets the next result be measured against the grown window, as with a real
  // one.
  w->Resize = [&](contentSize s) {
    resizes.push_back(s);
    size = s;
  };
  runMeta seen;
  // Runs on the run thread. Each round hands over the whole list so far, the third target's ping
  // fails, and the empty log line must survive as a blank line.
  w->Run = [&seen](LogSink log, runMeta meta, ResultsSink results) {
    seen = meta;
    log("erste Zeile");
    log("");
    std::vector<serverResult> list;
    for (int i = 1; i <= 5; ++i) {
      serverResult r;
      r.Label = "Ziel " + std::to_string(i);
      r.Tests = {"ping"};
      r.Pings.push_back(pingResult{});
      r.Pings.back().OK = i != 3;
      list.push_back(r);
      results(list);
    }
    log("letzte Zeile");
    return 1;
  };
  // The end button is pressed during the first second of the countdown.
  w->Ticker = [] { return tickWait([](closeSignal& s) { s.fire(); return s.fired(); }); };
  initMainWindow(w);
  w->Department.Selected = 0;
  w->Department.OnChanged(w->Department.Options[0]);
  w->Description.Text = "  Raum 2.14  ";
  w->Start.OnTapped();

  // Start: controls disabled and hidden, grid placeholder and progress shown.
  EXPECT_FALSE(w->Start.Enabled);
  EXPECT_FALSE(w->Department.Enabled);
  EXPECT_FALSE(w->Description.Enabled);
  EXPECT_FALSE(w->ControlsVisible);
  EXPECT_TRUE(w->GridAreaVisible);
  // Holds however far the run thread has got, since the grid is filled by a posted function and
  // nothing is drained before runUIUntilQuit.
  EXPECT_FALSE(w->Grid);
  EXPECT_TRUE(w->Progress.Visible && w->Progress.Animating);
  EXPECT_EQ(w->Status.Text, "Messung läuft …");
  EXPECT_EQ(w->Status.Importance, Emphasis::High);

  runUIUntilQuit(*w, m, cv, wakes);
  // The quit can be seen before the task has returned. Joining makes RunFinished and seen final,
  // and ends the use of m, cv and wakes before they go out of scope.
  w->RunThread.join();

  EXPECT_EQ(seen.Fachbereich, departmentTable()[0].code);
  EXPECT_EQ(seen.Description, "Raum 2.14");
  EXPECT_EQ(w->Log->Text, "erste Zeile\n\nletzte Zeile");
  // Still set because drawing is what clears it, and nothing is drawn here.
  EXPECT_TRUE(w->ScrollLogToBottom);
  ASSERT_TRUE(w->Grid);
  ASSERT_EQ(w->Grid->Rows.size(), 5u);
  EXPECT_EQ(w->Grid->MinHeight, 306);
  EXPECT_EQ(w->Grid->Rows[2].Cells[1].Level, 3);  // Ping of the third target failed
  EXPECT_EQ(w->Grid->Rows[2].Cells[1].Colors.Fill, (rgb{185, 28, 28}));
  EXPECT_EQ(w->Grid->Rows[0].Cells[0].Colors.Text, (rgb{243, 244, 246}));  // DNS not tested
  // Up to 3 targets fit into 640 (wanted 638); 4 want 682, 5 want 726: grown step by step.
  std::vector<contentSize> wantResizes = {{860, 682}, {860, 726}};
  EXPECT_EQ(resizes, wantResizes);
  EXPECT_FALSE(w->Progress.Visible);
  EXPECT_FALSE(w->Progress.Animating);
  EXPECT_TRUE(w->End.Visible);
  // The driver's status 1 gives the error text, and the count still stands at 180 because the
  // close signal fires in the first tick.
  EXPECT_EQ(w->Status.Text, "Fehler — Ende oder automatisch in 180 s …");
  EXPECT_EQ(w->Status.Importance, Emphasis::Danger);
  EXPECT_TRUE(w->RunFinished);
  EXPECT_FALSE(w->ControlsVisible);
}

}  // namespace
}  // namespace zel
