#include "base/text.h"
#include "gui/widgets/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>

#include "app/departments.h"

namespace zel {
namespace {

keyContext context() {
  keyContext k;
  k.Edit.Advance = [](char32_t) { return 1.0f; };
  return k;
}

// A window with its handlers wired; starting it counts instead of running.
struct window {
  std::shared_ptr<mainWindow> W = std::make_shared<mainWindow>();
  keyContext K = context();
  int Starts = 0;
  window() {
    initMainWindow(W);
    W->Start.OnTapped = [this] { ++Starts; };
  }
  bool key(keyCode k, bool shift = false, bool ctrl = false, bool alt = false) {
    return handleKey(*W, keyPress(k, shift, ctrl, alt), K);
  }
  void type(std::string_view s) {
    for (char c : s) handleKey(*W, typed(static_cast<unsigned char>(c)), K);
  }
};

TEST(Keyboard, TabOrderSkipsWhatCannotTakeTheKeyboard) {
  window t;
  mainWindow& w = *t.W;
  EXPECT_EQ(w.Focus, focusTarget::Department);  // where the keyboard starts
  // Before a department is chosen the start button is disabled: Tab passes it by.
  t.key(keyCode::Tab);
  EXPECT_EQ(w.Focus, focusTarget::Description);
  t.key(keyCode::Tab);
  EXPECT_EQ(w.Focus, focusTarget::Log);
  t.key(keyCode::Tab);
  EXPECT_EQ(w.Focus, focusTarget::Department);
  t.key(keyCode::Tab, true);
  EXPECT_EQ(w.Focus, focusTarget::Log);
  t.key(keyCode::Tab, true);
  EXPECT_EQ(w.Focus, focusTarget::Description);
  t.key(keyCode::Tab, true);
  t.key(keyCode::Down);  // the first department
  EXPECT_TRUE(w.Start.Enabled);
  t.key(keyCode::Tab);
  t.key(keyCode::Tab);
  EXPECT_EQ(w.Focus, focusTarget::Start);
  t.key(keyCode::Tab);
  EXPECT_EQ(w.Focus, focusTarget::Log);
  t.key(keyCode::Tab);
  EXPECT_EQ(w.Focus, focusTarget::Department);
  t.key(keyCode::Tab, true);
  EXPECT_EQ(w.Focus, focusTarget::Log);
  t.key(keyCode::Tab);
  // Ctrl+Tab and Alt+Tab are not ours.
  EXPECT_FALSE(t.key(keyCode::Tab, false, true));
  EXPECT_EQ(w.Focus, focusTarget::Department);

  // After the start the form is gone; the focus does not fall into the log, and the end
  // button takes it when it shows. Tab then moves between the log and the end button.
  w.ControlsVisible = false;
  w.Start.Enabled = w.Department.Enabled = w.Description.Enabled = false;
  settleFocus(w);
  EXPECT_EQ(w.Focus, focusTarget::None);
  EXPECT_FALSE(t.key(keyCode::Enter));
  w.End.Visible = true;
  settleFocus(w);
  EXPECT_EQ(w.Focus, focusTarget::End);
  t.key(keyCode::Tab);
  EXPECT_EQ(w.Focus, focusTarget::Log);
  t.key(keyCode::Tab);
  EXPECT_EQ(w.Focus, focusTarget::End);
  t.key(keyCode::Tab, true);
  EXPECT_EQ(w.Focus, focusTarget::Log);
  // A log that has the keyboard keeps it when the end button shows.
  w.End.Visible = false;
  settleFocus(w);
  w.End.Visible = true;
  settleFocus(w);
  EXPECT_EQ(w.Focus, focusTarget::Log);
}

// The log is read-only: Ctrl+A and Ctrl+C copy it (or the selected part of it), the moving
// keys ask the drawing to scroll, typing and editing keys change nothing.
TEST(Keyboard, TheLogCopiesAndScrolls) {
  window t;
  mainWindow& w = *t.W;
  std::vector<std::string> clip;
  t.K.Edit.SetClipboard = [&](const std::string& s) { clip.push_back(s); };
  const std::string log = "Quellmark  ·  KWT\n\nFehler: Portal: HTTP 500: …\nBericht gespeichert: /tmp/u/bericht.json";
  for (const std::string& line : split(log, '\n')) appendLogLine(*w.Log, line);
  setFocus(w, focusTarget::Log);

  EXPECT_TRUE(t.key(keyCode::C, false, true));  // nothing selected: the whole log
  t.key(keyCode::A, false, true);
  t.key(keyCode::Insert, false, true);
  w.LogView.Selection.Anchor = log.find("Bericht");  // as a drag leaves it
  w.LogView.Selection.Caret = log.find(": /tmp");
  t.key(keyCode::C, false, true);
  EXPECT_EQ(clip, (std::vector<std::string>{log, log, "Bericht gespeichert"}));

  t.type("x");
  EXPECT_FALSE(t.key(keyCode::Backspace));
  EXPECT_FALSE(t.key(keyCode::V, false, true));
  EXPECT_FALSE(t.key(keyCode::X, false, true));
  EXPECT_EQ(w.Log->Text, log);

  for (keyCode k : {keyCode::Up, keyCode::Down, keyCode::PageUp, keyCode::PageDown, keyCode::Home, keyCode::End})
    EXPECT_TRUE(t.key(k));
  EXPECT_EQ(w.LogView.Scrolls,
            (std::vector<logScroll>{logScroll::RowUp, logScroll::RowDown, logScroll::PageUp, logScroll::PageDown,
                                    logScroll::Top, logScroll::Bottom}));
  // A new line keeps the selection where it was.
  appendLogLine(*w.Log, "Fertig");
  t.key(keyCode::C, false, true);
  EXPECT_EQ(clip.back(), "Bericht gespeichert");
}

TEST(Keyboard, ArrowsAndTypeAheadChooseADepartment) {
  window t;
  mainWindow& w = *t.W;
  const auto& opts = w.Department.Options;
  t.key(keyCode::Down);
  EXPECT_EQ(w.Department.Selected, 0);
  EXPECT_EQ(w.Status.Text, "Bereit — Messung starten.");
  t.key(keyCode::Down);
  t.key(keyCode::Down);
  EXPECT_EQ(w.Department.Selected, 2);
  t.key(keyCode::Up);
  EXPECT_EQ(w.Department.Selected, 1);
  t.key(keyCode::End);
  EXPECT_EQ(w.Department.Selected, static_cast<int>(opts.size()) - 1);
  t.key(keyCode::Down);  // stays at the end
  EXPECT_EQ(w.Department.Selected, static_cast<int>(opts.size()) - 1);
  t.key(keyCode::Home);
  EXPECT_EQ(w.Department.Selected, 0);
  t.K.Now = 10.0;
  t.type("i");
  EXPECT_EQ(opts[w.Department.Selected], "Informatik");
  t.K.Now = 20.0;  // after a pause, letters start a new search
  t.type("m");
  EXPECT_EQ(opts[w.Department.Selected], "Mathematik");
  t.type("m");  // the same letter again: the next one with it
  EXPECT_EQ(opts[w.Department.Selected], "Maschinenbau");
  t.K.Now = 30.0;
  t.type("ze");
  EXPECT_EQ(opts[w.Department.Selected], "Zentrale Universitätsverwaltung");
  EXPECT_EQ(t.Starts, 0);
}

TEST(Keyboard, TypeAheadMatches) {
  std::vector<std::string> o = {"Biologie", "Mathematik", "Maschinenbau", "Medizin", "Übersetzung"};
  struct row {
    const char* name;
    int from;
    std::string letters;
    int want;
  } rows[] = {
      {"first with the letter", -1, "m", 1},
      {"one letter steps on", 1, "m", 2},
      {"repeated letter steps on", 2, "mm", 3},
      {"wraps around", 3, "m", 1},
      {"several letters from the current one", 1, "ma", 1},
      {"several letters search on", 1, "mas", 2},
      {"letter case ignored, umlaut lower-cased", -1, "ü", 4},
      {"no match", 0, "x", -1},
      {"nothing typed", 0, "", -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(typeAheadMatch(o, r.from, r.letters), r.want);
  }
}

TEST(Keyboard, TheOpenListTakesTheKeys) {
  window t;
  mainWindow& w = *t.W;
  t.key(keyCode::Space);
  EXPECT_TRUE(w.Department.Open);
  EXPECT_EQ(w.Department.Highlighted, 0);
  t.key(keyCode::Down);
  t.key(keyCode::Down);
  EXPECT_EQ(w.Department.Selected, -1);  // moving in the open list chooses nothing yet
  t.key(keyCode::Escape);
  EXPECT_FALSE(w.Department.Open);
  EXPECT_EQ(w.Department.Selected, -1);
  t.key(keyCode::Down, false, false, true);  // Alt+Down opens as well
  t.key(keyCode::Down);
  t.key(keyCode::Enter);
  EXPECT_FALSE(w.Department.Open);
  EXPECT_EQ(w.Department.Selected, 1);
  EXPECT_EQ(t.Starts, 0);
  EXPECT_FALSE(t.key(keyCode::F4, false, false, true));  // Alt+F4 closes the window instead
  EXPECT_FALSE(w.Department.Open);
  // Tab in the open list chooses and moves on.
  t.key(keyCode::F4);
  t.key(keyCode::Down);
  t.key(keyCode::Tab);
  EXPECT_EQ(w.Department.Selected, 2);
  EXPECT_FALSE(w.Department.Open);
  EXPECT_EQ(w.Focus, focusTarget::Description);
}

TEST(Keyboard, EnterSpaceAndCtrlEnterPressTheStartButtonOnlyWhenEnabled) {
  window t;
  mainWindow& w = *t.W;
  // Without a department Enter on the list opens it; it is no start.
  t.key(keyCode::Enter);
  EXPECT_TRUE(w.Department.Open);
  t.key(keyCode::Escape);
  t.key(keyCode::Tab);
  t.type("Raum");
  t.key(keyCode::Enter, false, true);
  EXPECT_EQ(t.Starts, 0);
  EXPECT_EQ(w.Description.Text, "Raum");  // and no line break either
  t.key(keyCode::Enter);
  EXPECT_EQ(w.Description.Text, "Raum\n");  // plain Enter is a line break
  t.key(keyCode::Tab, true);
  t.key(keyCode::Down);
  // The department list passes Enter to the start button (the window's default button).
  t.key(keyCode::Enter);
  EXPECT_EQ(t.Starts, 1);
  t.key(keyCode::Tab);
  t.key(keyCode::Enter, false, true);
  EXPECT_EQ(t.Starts, 2);
  t.key(keyCode::Tab);
  EXPECT_EQ(w.Focus, focusTarget::Start);
  t.key(keyCode::Space);
  t.key(keyCode::Enter);
  EXPECT_EQ(t.Starts, 4);
  t.key(keyCode::Enter, false, true);  // Ctrl+Enter on the button is nothing
  EXPECT_EQ(t.Starts, 4);
}

// Plays the UI thread until the application quits; fails after 60 s.
void runUIUntilQuit(mainWindow& w, std::mutex& m, std::condition_variable& cv, int& wakes,
                    const std::function<void()>& eachTime) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a hang, not a slow machine
  while (!w.App.QuitRequested) {
    {
      std::unique_lock<std::mutex> lock(m);
      ASSERT_TRUE(cv.wait_until(lock, limit, [&] { return wakes > 0; })) << "run task hangs";
      wakes = 0;
    }
    drainUI(w.App);
    eachTime();
  }
}

TEST(Keyboard, AKeyboardOnlyRunFromStartToEnd) {
  auto w = std::make_shared<mainWindow>();
  std::mutex m;
  std::condition_variable cv;
  int wakes = 0;
  w->App.Wake = [&] {
    std::lock_guard<std::mutex> lock(m);
    ++wakes;
    cv.notify_all();
  };
  runMeta seen;
  w->Run = [&seen](LogSink log, runMeta meta, ResultsSink) {
    seen = meta;
    log("Lauf");
    return 0;
  };
  // Each second of the countdown waits for the end button for up to 10 s.
  w->Ticker = [] {
    return tickWait([](closeSignal& s) {
      std::unique_lock<std::mutex> lock(s.M);
      return s.CV.wait_for(lock, std::chrono::seconds(10), [&s] { return s.Fired; });
    });
  };
  initMainWindow(w);
  keyContext k = context();
  auto key = [&](keyCode c, bool ctrl = false) { handleKey(*w, keyPress(c, false, ctrl), k); };
  key(keyCode::Down);
  key(keyCode::Tab);
  for (char c : std::string("Raum 2.14")) handleKey(*w, typed(static_cast<unsigned char>(c)), k);
  key(keyCode::Tab);
  key(keyCode::Enter);
  ASSERT_TRUE(w->RunStarted);
  EXPECT_FALSE(w->ControlsVisible);

  int presses = 0;
  runUIUntilQuit(*w, m, cv, wakes, [&] {
    // Once the end button shows and has its action, the keyboard ends the countdown.
    if (w->End.Visible && w->End.OnTapped && presses == 0) {
      settleFocus(*w);
      EXPECT_EQ(w->Focus, focusTarget::End);
      key(keyCode::Space);
      ++presses;
    }
  });
  w->RunThread.join();
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(seen.Fachbereich, departmentTable()[0].code);
  EXPECT_EQ(seen.Description, "Raum 2.14");
  EXPECT_EQ(w->Status.Text, "Fertig — Ende oder automatisch in 180 s …");
}

}  // namespace
}  // namespace zel
