// The main window's widgets and handlers, free of the drawing layer: what the department
// select, the start button, the run task and its two sinks do to the widget records.
// window.cc draws these records and runs the event loop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/run.h"
#include "gui/widgets/countdown.h"
#include "gui/widgets/grid_model.h"
#include "gui/widgets/log_text.h"
#include "gui/widgets/summary_grid.h"
#include "gui/widgets/ui_queue.h"
#include "gui/widgets/widgets.h"

namespace zel {

inline constexpr size_t kDescriptionLimit = 800;

// The run driver as the window calls it (runMeasurement in the program).
using runFunc = std::function<int(LogSink, runMeta, ResultsSink)>;

struct mainWindow {
  guiApp App;

  Label Org, Product, Credit, Status, GridPlaceholder, Footer;
  // The run's log; the accessibility snapshots share it (widgets/log_text.h).
  std::shared_ptr<logStore> Log = std::make_shared<logStore>();
  Select Department;
  Entry Description;
  Button Start, End;
  ProgressBar Progress;
  bool ControlsVisible = true;  // the form and the start button
  bool GridAreaVisible = false;
  std::optional<summaryGrid> Grid;  // replaces the placeholder from the first result on
  gridCursor GridCursor;  // the grid's current cell while it has the keyboard
  bool ScrollLogToBottom = false;
  LogArea LogView;  // selection and keyboard scrolls of the log area
  // The widget that takes the keyboard; it starts on the department list.
  focusTarget Focus = focusTarget::Department;

  // The window's content size and a resize of it; set by the drawing layer.
  std::function<contentSize()> ContentSize;
  std::function<void(contentSize)> Resize;

  // Seams: the run driver and the countdown's ticker.
  runFunc Run;
  std::function<tickWait()> Ticker = secondTicker;

  std::thread RunThread;
  std::atomic<bool> RunStarted{false};
  std::atomic<bool> RunFinished{false};  // the run task has returned
};

// Sets the initial texts and states and wires the handlers. `self` is kept by the run task
// so that it outlives the event loop.
void initMainWindow(const std::shared_ptr<mainWindow>& self);

// The description as handed to the run: trimmed, at most 800 bytes, cut back to the start
// of a character so no broken UTF-8 reaches the report.
std::string descriptionForRun(std::string_view entry);

// Handlers (UI thread).
void onDepartmentChosen(mainWindow& w, const std::string& label);
void onStartTapped(const std::shared_ptr<mainWindow>& self);

// The two sinks handed to the run; both post every widget change to the UI thread.
LogSink makeLogSink(const std::shared_ptr<mainWindow>& self);
ResultsSink makeResultsSink(const std::shared_ptr<mainWindow>& self);

}  // namespace zel
