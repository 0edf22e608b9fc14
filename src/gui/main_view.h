// Draws the main window's widget records into the ImGui frame: header, status line, form and
// start button, progress bar, result grid, log area, end button and footer.
#pragma once

#include "gui/a11y/tree.h"
#include "gui/widgets/main_window.h"
#include "gui/widgets/toolkit.h"

namespace zel {

// The header draws the logo at most this many units wide (its least size, which it keeps while
// the header's text is no taller).
inline constexpr float kLogoWidth = 180.0f;

struct frameOutcome {
  bool Again = false;          // draw one more frame (a scroll waits for it)
  float MinContentHeight = 0;  // pixels the content needs with the log area at its minimum
};

// Draws one frame of the window over the whole display. Clicks move the keyboard focus.
// Where each part went is written to *layout when given, in ImGui's coordinates (the window's
// client area); the caller adds the window's place on the screen.
frameOutcome drawMainWindow(mainWindow& w, const guiFonts& fonts, const texture& logo,
                            a11yLayout* layout = nullptr);

// Moves every rectangle of l by (x, y): from the client area onto the screen.
void offsetLayout(a11yLayout& l, float x, float y);

}  // namespace zel
