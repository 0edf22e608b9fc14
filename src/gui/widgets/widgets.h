// The window's widgets as plain records. They are created, changed and drawn only on the UI
// thread; other threads change them by posting a function to the UI thread (widgets/ui_queue.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/widgets/text_edit.h"

namespace zel {

// The toolkit's importance levels: high is the theme's primary colour, danger its error colour.
enum class Emphasis { Standard, High, Warning, Danger, Success };

enum class Align { Leading, Center };

struct Label {
  std::string Text;
  Emphasis Importance = Emphasis::Standard;
  bool Bold = false;
  bool Italic = false;
  bool Wrap = false;      // word wrapping at the available width
  bool Truncate = false;  // shortened with "…" when it does not fit
  Align Alignment = Align::Leading;
  bool Visible = true;
};

struct Button {
  std::string Text;
  Emphasis Importance = Emphasis::Standard;
  bool Enabled = true;
  bool Visible = true;
  std::function<void()> OnTapped;  // nothing happens while empty
};

// Drop-down select with a placeholder shown while nothing is selected.
struct Select {
  std::vector<std::string> Options;
  int Selected = -1;
  std::string Placeholder;
  bool Enabled = true;
  std::function<void(const std::string&)> OnChanged;

  // The open list and the keyboard's place in it.
  bool Open = false;
  int Highlighted = -1;
  bool ScrollToHighlight = false;
  // Letters typed in quick succession (lower-cased) and when the last one came, in seconds.
  std::string TypeAhead;
  double TypeAheadAt = -1.0;
  std::string selectedText() const {
    return Selected >= 0 && Selected < static_cast<int>(Options.size()) ? Options[Selected] : "";
  }
};

// Multi-line entry with a placeholder shown while it is empty; the text wraps at word
// boundaries and long words break at the edge, without line breaks added to Text.
struct Entry {
  std::string Text;
  std::string Placeholder;
  bool Enabled = true;
  int MinRows = 3;
  textEditState Edit;
};

// The widget that receives the keyboard.
enum class focusTarget { None, Department, Description, Start, Grid, Log, End };

// The keyboard's place in the result grid: a data row (0 = first target) and a column
// (0 = the target's label, 1..7 the verdict cells).
struct gridCursor {
  int Row = 0;
  int Column = 0;
  bool ScrollToCursor = false;  // the drawing brings the cursor's row into view and clears this
  int PageRows = 1;             // rows in view, as last drawn: what Page Up and Page Down move
};

// How a key asks the log area to scroll; the drawing knows the row height and the page.
enum class logScroll { RowUp, RowDown, PageUp, PageDown, Top, Bottom };

// The read-only log area over the log's text (a Label): a selection made with the mouse or
// Ctrl+A, in the description entry's terms (Caret and Anchor; the text is never edited), and
// the scrolls the keyboard asked for since the last frame.
struct LogArea {
  textEditState Selection;
  std::vector<logScroll> Scrolls;
  // The rows of the text as last drawn, grown as lines come: laid out anew only when the width
  // or the fonts change. The first LaidOut bytes are in Rows.
  std::vector<wrapRow> Rows;
  size_t LaidOut = 0;
  float LayoutWidth = -1.0f;
  unsigned long long LayoutKey = 0;
  size_t GlyphsNoted = 0;  // bytes whose characters the font atlas was told of
};

// Indefinite progress bar.
struct ProgressBar {
  bool Visible = false;
  bool Animating = false;
};

}  // namespace zel
