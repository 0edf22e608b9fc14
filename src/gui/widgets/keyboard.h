// The window's keyboard: the order in which Tab visits the widgets, and what each key does
// to the focused one. Free of the drawing layer: the window turns its key events into
// keyEvents and hands them here, one at a time, on the UI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gui/widgets/keys.h"
#include "gui/widgets/main_window.h"
#include "gui/widgets/text_edit.h"

namespace zel {

// Letters typed within this many seconds of each other search together (type-ahead).
inline constexpr double kTypeAheadPause = 1.0;
// Options moved by Page Up and Page Down in the department list.
inline constexpr int kListPage = 8;

struct keyContext {
  editContext Edit;  // the description entry's font widths and the clipboard
  double Now = 0.0;  // seconds on any steady clock, for type-ahead
};

// Whether t can take the keyboard now: shown and enabled.
bool focusable(const mainWindow& w, focusTarget t);
// The next focusable widget after from in Tab order (department, description, start, grid,
// log, end),
// or the previous one when backward; wraps around; None when nothing is focusable.
focusTarget nextFocus(const mainWindow& w, focusTarget from, bool backward);
// Gives t the keyboard; the department list closes when the focus leaves it.
void setFocus(mainWindow& w, focusTarget t);
// Moves the focus on when its widget was hidden or disabled, and onto the first focusable
// widget when nothing had it (the end button after the run); never onto the grid or the log
// by itself.
void settleFocus(mainWindow& w);

// The option that type-ahead letters lead to, searching from the option at `from` (-1: none):
// one letter typed again and again steps through the options that start with it; several
// letters find the first option (from `from` on) that starts with all of them. Letter case is
// ignored. -1 when no option matches.
int typeAheadMatch(const std::vector<std::string>& options, int from, std::string_view letters);

// Applies one key press or typed character to the focused widget:
// - Tab / Shift+Tab move the focus;
// - department list, closed: Up/Down/Home/End/Page keys and type-ahead choose; Space, F4 or
//   Alt+Down open the list; Enter presses the start button when it is enabled (the default
//   button), otherwise opens the list; open: the keys move in the list, Enter/Space choose,
//   Escape closes, Tab chooses and moves on;
// - description: the editing keys; Ctrl+Enter presses the start button when it is enabled;
// - grid: arrow keys move the current cell, Page Up/Down by the rows in view, Home and End to
//   the first and the last row;
// - log: Ctrl+A selects it all, Ctrl+C copies the selection (the whole log when nothing is
//   selected); Up/Down, Page Up/Down, Home/End scroll it;
// - buttons: Enter or Space press them.
// True when the key was used.
bool handleKey(mainWindow& w, const keyEvent& ev, const keyContext& ctx);

}  // namespace zel
