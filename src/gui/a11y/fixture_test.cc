// Built only into the gui unit tests and the tree benchmark (the "_test" suffix keeps it out
// of the program).
#include "gui/a11y/fixture_test.h"

#include <fmt/format.h>

#include "gui/widgets/countdown.h"
#include "gui/widgets/keyboard.h"
#include "gui/widgets/summary_grid.h"

namespace zel {
namespace {

// Rows of the kinds a run gives: all OK, partly, failed and untested cells, and labels that
// the drawing would cut.
summaryGrid gridOf(int targets) {
  summaryGrid g;
  for (int i = 0; i < targets; ++i) {
    gridRow r;
    r.Label = fmt::format("Standort {} — Rechenzentrum mit einem sehr langen Namen", i + 1);
    const char* texts[7] = {"OK", "3/3", "teil", "fehl", "—", "94 Mbit/s", "—"};
    const int levels[7] = {1, 1, 2, 3, 0, 1, 0};
    for (int c = 0; c < 7; ++c) r.Cells[static_cast<size_t>(c)] = colorCell(levels[c], texts[c]);
    g.Rows.push_back(std::move(r));
  }
  g.MinHeight = static_cast<float>(gridHeight(targets));
  return g;
}

}  // namespace

std::shared_ptr<mainWindow> testWindow(testState s, int targets, int seconds) {
  auto w = std::make_shared<mainWindow>();
  initMainWindow(w);
  if (s == testState::Waiting) return w;
  w->Department.Selected = 0;
  w->Department.OnChanged(w->Department.Options[0]);
  if (s == testState::Ready) return w;
  // The run and the countdown end at once; their posts wait in the queue.
  w->Run = [](LogSink log, runMeta, ResultsSink) {
    log("Messung beginnt");
    return 0;
  };
  w->Ticker = [] { return tickWait([](closeSignal&) { return true; }); };
  onStartTapped(w);
  w->RunThread.join();
  if (targets > 0) w->Grid = gridOf(targets);
  if (s == testState::Running) return w;
  drainUI(w->App);
  w->App.QuitRequested = false;  // the window stays for the test
  if (seconds != kCloseSeconds) w->Status.Text = countdownText(0, seconds);
  return w;
}

a11yLayout testLayout(const mainWindow& w) {
  a11yLayout l;
  float y = 0;
  auto next = [&y](float h = 20) {
    a11yRect r{10, y, 800, h};
    y += h + 5;
    return r;
  };
  l.Window = {100, 100, 860, 640};
  l.Logo = next(56);
  l.Org = next();
  l.Product = next();
  l.Credit = next();
  l.Separator = next(1);
  l.Status = next();
  if (w.ControlsVisible) {
    l.DepartmentLabel = {10, y, 120, 20};
    l.Department = next();
    if (w.Department.Open) {
      l.DepartmentList = {130, y, 680, 20.0f * static_cast<float>(w.Department.Options.size())};
      for (size_t i = 0; i < w.Department.Options.size(); ++i)
        l.Options.push_back({130, y + 20.0f * static_cast<float>(i), 680, 20});
    }
    l.DescriptionLabel = {10, y, 120, 20};
    l.Description = next(60);
    l.Start = next();
  }
  if (w.Progress.Visible) l.Progress = next(8);
  if (w.GridAreaVisible && !w.Grid) l.GridPlaceholder = next();
  if (w.GridAreaVisible && w.Grid) {
    size_t rows = w.Grid->Rows.size();
    l.Grid = next(44.0f * static_cast<float>(rows + 2));
    for (size_t r = 0; r <= rows; ++r) {
      std::vector<a11yRect> cells;
      for (int c = 0; c < 8; ++c)
        cells.push_back({10.0f + 100.0f * static_cast<float>(c),
                         l.Grid.Y + 44.0f * static_cast<float>(r), 90, 38});
      l.GridCells.push_back(std::move(cells));
    }
    l.GridLegend = next();
  }
  l.Log = next(140);
  if (w.End.Visible) l.End = next();
  l.Footer = next();
  return l;
}

a11yTree testTree(mainWindow& w) {
  // The frame settles the focus before drawing, as drawMainWindow does.
  settleFocus(w);
  return buildA11yTree(w, testLayout(w));
}

}  // namespace zel
