// Windows in the states a user meets, for the accessibility tests: built through the real
// handlers, with a layout that gives every drawn part a rectangle.
#pragma once

#include <memory>
#include <string>

#include "gui/a11y/tree.h"
#include "gui/widgets/main_window.h"

namespace zel {

enum class testState { Waiting, Ready, Running, CountingDown };

// A window in state s with `targets` rows in the grid (Running and CountingDown); for
// CountingDown the status line shows `seconds` left. The run task has ended already; what
// it posted is applied for CountingDown and left in the queue otherwise.
std::shared_ptr<mainWindow> testWindow(testState s, int targets = 0, int seconds = 180);

// A rectangle for every part the window shows, and for every grid cell.
a11yLayout testLayout(const mainWindow& w);

// The tree of w as the window builds it after drawing a frame.
a11yTree testTree(mainWindow& w);

}  // namespace zel
