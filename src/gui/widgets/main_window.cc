/*
 * Connects the widget records to one measurement run. initMainWindow has to come first, as it
 * fills the department list and wires the handlers; a chosen department then enables the start
 * button, and tapping it locks the form and starts runTask on its own thread. Log lines and
 * results come back through the two sinks as functions posted to the UI thread. When the run
 * returns, the same thread goes through the countdown and then reports itself finished.
 */
#include "gui/widgets/main_window.h"

#include <utility>

#include "app/departments.h"
#include "base/product.h"
#include "base/site.h"
#include "base/text.h"

namespace zel {
namespace {

void setStatus(mainWindow& w, std::string text, Emphasis e) {
  w.Status.Text = std::move(text);
  w.Status.Importance = e;
}

// The run task: the run, then the hand-over to the countdown, which ends with the quit.
void runTask(std::shared_ptr<mainWindow> self, runMeta meta) {
  mainWindow& w = *self;
  // Calling an empty std::function throws, so a missing run driver becomes status 1 and the
  // countdown still follows.
  int status = w.Run ? w.Run(makeLogSink(self), std::move(meta), makeResultsSink(self)) : 1;
  postToUI(w.App, [&w] {
    w.Progress.Animating = false;
    w.Progress.Visible = false;
    w.End.Visible = true;
  });
  waitGUIClose(w.App, w.Status, w.End, status, w.Ticker());
  // Set before the wake, so that the loop finds it true when it looks.
  w.RunFinished = true;
  // The loop may be waiting for this to decide between join and a hard exit: wake it.
  if (w.App.Wake) w.App.Wake();
}

}  // namespace

void initMainWindow(const std::shared_ptr<mainWindow>& self) {
  mainWindow& w = *self;
  w.Org = Label{std::string(kOrgLine), Emphasis::High, true};
  w.Product = Label{std::string(kProductLine)};
  w.Credit = Label{std::string(site::creditLine())};
  w.Status = Label{"Fachbereich wählen, dann starten.", Emphasis::Standard, true};
  w.GridPlaceholder = Label{"Auswertung (grün / orange / rot) erscheint nach dem ersten Ziel."};
  w.Footer = Label{"Keine Installation  ·  nach dem Lauf 3 Minuten oder Ende", Emphasis::Standard,
                   false, true, false, false, Align::Center};

  w.Department.Options.clear();
  for (const Department& d : departmentTable()) w.Department.Options.push_back(d.label);
  w.Department.Selected = -1;
  w.Department.Placeholder = "Fachbereich wählen";
  w.Department.OnChanged = [&w](const std::string& label) { onDepartmentChosen(w, label); };

  w.Description.Placeholder = "Kurze Beschreibung (optional)";
  w.Description.MinRows = 3;

  w.Start = Button{"Messung starten", Emphasis::High, false, true};
  // The handler is stored inside the window it refers to; a shared_ptr here would make the window
  // own itself and never be freed.
  std::weak_ptr<mainWindow> weak = self;
  w.Start.OnTapped = [weak] {
    if (auto s = weak.lock()) onStartTapped(s);
  };
  // No action until the countdown gives it one.
  w.End = Button{"Ende", Emphasis::Danger, true, false};
}

std::string descriptionForRun(std::string_view entry) {
  std::string d = trim(entry);
  // The limit counts bytes after trimming. 799 letters and a final "ü" make 801 bytes: the cut at
  // 800 splits the "ü", and 799 bytes remain.
  if (d.size() <= kDescriptionLimit) return d;
  // Dropping invalid bytes after the cut removes exactly the partial character at its end
  // (the entry itself only produces valid UTF-8).
  return dropInvalidUTF8(cutBytes(d, kDescriptionLimit));
}

void onDepartmentChosen(mainWindow& w, const std::string& label) {
  // A label without a code changes nothing, so a button enabled earlier stays enabled.
  if (fachbereichCode(label).empty()) return;
  w.Start.Enabled = true;
  setStatus(w, "Bereit — Messung starten.", Emphasis::Standard);
}

void onStartTapped(const std::shared_ptr<mainWindow>& self) {
  mainWindow& w = *self;
  if (w.RunStarted) return;  // one run per program start
  std::string code = fachbereichCode(w.Department.selectedText());
  if (code.empty()) {
    setStatus(w, "Bitte einen Fachbereich wählen.", Emphasis::Warning);
    return;
  }
  // Taken from the widgets here on the UI thread, so the run works on its own copy.
  runMeta meta{code, descriptionForRun(w.Description.Text)};
  w.Start.Enabled = false;
  w.Department.Enabled = false;
  w.Description.Enabled = false;
  w.ControlsVisible = false;
  w.GridAreaVisible = true;
  w.Progress.Visible = true;
  w.Progress.Animating = true;
  setStatus(w, "Messung läuft …", Emphasis::High);
  w.RunStarted = true;
  // Assigning to a std::thread that is still joinable ends the program; the RunStarted check above
  // keeps this to one assignment.
  w.RunThread = std::thread(runTask, self, std::move(meta));
}

LogSink makeLogSink(const std::shared_ptr<mainWindow>& self) {
  return [self](const std::string& line) {
    mainWindow& w = *self;
    // The line is captured by value because the posted function can run after the caller's string
    // is gone.
    postToUI(w.App, [&w, line] {
      appendLogLine(*w.Log, line);
      w.ScrollLogToBottom = true;
    });
  };
}

ResultsSink makeResultsSink(const std::shared_ptr<mainWindow>& self) {
  return [self](std::vector<serverResult> list) {
    mainWindow& w = *self;
    postToUI(w.App, [&w, list = std::move(list)] {
      // The grid is replaced as a whole, so each list must hold all results so far, not just the
      // newest.
      w.Grid = buildSummaryGrid(list);
      if (!w.ContentSize || !w.Resize) return;
      if (auto grown = grownSize(w.ContentSize(), static_cast<int>(list.size()))) w.Resize(*grown);
    });
  };
}

}  // namespace zel
