// The log area: the run's log, read-only, wrapped at word boundaries like the description
// entry, selectable with the mouse (drag, double click for a word, Shift+click) with the
// entry's own selection rules (widgets/text_edit.h), and scrolled by the wheel or the keyboard.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

#include "gui/widgets/log_text.h"
#include "gui/widgets/toolkit.h"
#include "gui/widgets/widgets.h"

namespace zel {

struct logShown {
  bool Clicked = false;  // a mouse button went down on the text: the log takes the keyboard
  bool Again = false;    // a scroll waits for the next frame
};

// Draws the log text into a bordered scroll area of `size`. The scrolls in area.Scrolls are
// applied and cleared; with *toBottom set the newest line is brought into view and *toBottom
// cleared. The selection is shown while focused.
logShown drawLog(const logStore& log, LogArea& area, bool* toBottom, ImVec2 size,
                 const guiFonts& fonts, bool focused);

// The rows of the log's text at width: only what was appended since the last call is laid out,
// with the line it joins, unless width or key changed.
const std::vector<wrapRow>& logRowsAt(const std::string& text, LogArea& area, float width,
                                      unsigned long long key, const advanceFunc& advance);

}  // namespace zel
