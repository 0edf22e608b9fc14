// A multi-line text entry without the drawing: word-wrapped rows, caret and selection, the
// editing keys of a desktop edit field, clipboard and undo. The toolkit draws it
// (widgets/toolkit.h drawEntry); the keyboard layer feeds it (widgets/keyboard.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/widgets/keys.h"

namespace zel {

// Bytes an entry holds at most, like the default limit of a desktop edit field; typed or
// pasted text beyond it is dropped at a character boundary. The run still takes only the
// first 800 bytes of the description.
inline constexpr size_t kEntryTextLimit = 32 * 1024;

// One visual row of wrapped text: the bytes [Begin, End) of the text. A line break that ends
// the row is not part of it.
struct wrapRow {
  size_t Begin = 0, End = 0;
  bool operator==(const wrapRow&) const = default;
};

// Width of one character in the entry's font.
using advanceFunc = std::function<float(char32_t)>;

// Breaks text into rows no wider than width: at line breaks, after the blanks between words,
// and inside a word only when the word alone is wider than a row. Blanks at the end of a row
// may hang past width. A negative width means no wrapping. Always at least one row; the text
// itself is not changed.
std::vector<wrapRow> wrapText(std::string_view text, float width, const advanceFunc& advance);
// Appends to rows the rows of text from byte `from`, which starts a line, to the end.
void wrapTextFrom(std::string_view text, size_t from, float width, const advanceFunc& advance,
                  std::vector<wrapRow>& rows);

struct editSnapshot {
  std::string Text;
  size_t Caret = 0, Anchor = 0;
};

// Caret, selection and undo of one entry. Offsets are bytes into its text and always at
// character boundaries.
struct textEditState {
  size_t Caret = 0;
  size_t Anchor = 0;            // other end of the selection; equal to Caret when none
  bool CaretAtRowEnd = false;   // at a soft break: the caret shows at the end of the upper row
  float GoalX = -1.0f;          // x kept over consecutive Up/Down moves; -1 otherwise
  bool ScrollToCaret = false;   // the drawing brings the caret into view and clears this
  bool MouseSelecting = false;  // a mouse button went down in the entry and is still held

  // The rows of the last layout, kept while text, width and font stay the same.
  std::string LaidOut;
  float LayoutWidth = -1.0f;  // width of the last drawing; -1 before the first one
  unsigned long long LayoutKey = 0;
  bool LayoutValid = false;
  std::vector<wrapRow> Rows;

  std::vector<editSnapshot> Undo, Redo;
  int LastEdit = 0;  // kind of the last change, so that typing merges into one undo step
};

// What the editing keys need from outside the entry.
struct editContext {
  advanceFunc Advance;
  unsigned long long LayoutKey = 0;  // changes whenever Advance would give other widths
  int PageRows = 3;                  // rows moved by Page Up and Page Down
  std::function<std::string()> GetClipboard;
  std::function<void(const std::string&)> SetClipboard;
};

// The rows of text at width, from the state's cache when text, width and key are unchanged.
const std::vector<wrapRow>& layoutRows(const std::string& text, textEditState& st, float width,
                                       unsigned long long key, const advanceFunc& advance);

// Applies one key press or typed character; false when the entry has no use for it (Tab,
// Escape, Ctrl+Enter, Alt combinations), so the caller may.
bool editKey(std::string& text, textEditState& st, const keyEvent& ev, const editContext& ctx);

// Puts s in place of the selection: line breaks become "\n", other control characters and
// invalid UTF-8 are dropped, and the text stays within kEntryTextLimit.
void insertText(std::string& text, textEditState& st, std::string_view s);

// Brings caret and anchor back inside text and onto character boundaries (after the text
// was replaced from outside).
void clampEdit(const std::string& text, textEditState& st);

// Index of the row that shows the caret.
size_t caretRow(const std::vector<wrapRow>& rows, const textEditState& st);
// x of byte position pos inside row.
float xInRow(std::string_view text, const wrapRow& row, size_t pos, const advanceFunc& advance);
// The position in row r nearest to x; *atRowEnd tells whether it is the end of a soft row.
size_t posInRow(std::string_view text, const std::vector<wrapRow>& rows, size_t r, float x,
                const advanceFunc& advance, bool* atRowEnd);
// Moves the caret; the selection grows from the anchor when extend is set.
void placeCaret(textEditState& st, size_t pos, bool extend, bool atRowEnd = false);
// The selected part of text; empty when nothing is selected.
std::string selectedText(const std::string& text, const textEditState& st);
// The word, or the run of blanks, at pos: [first, second).
std::pair<size_t, size_t> wordAt(std::string_view text, size_t pos);

// The UTF-8 bytes of one code point (nothing for a surrogate or a value above U+10FFFF).
std::string utf8Of(char32_t c);

}  // namespace zel
