/*
 * Applies key events to a UTF-8 string and its edit state: caret and selection move over the
 * wrapped rows, and changes go through an undo history. editKey is the entry point; it clamps the
 * offsets, then moves with placeCaret or changes the text with insertText, eraseRange or restore.
 * Rows come from layoutRows, which wraps again only when its inputs changed, so movement follows
 * the width last drawn. An undo snapshot has to be taken with remember before the text changes,
 * because insertText takes none itself.
 */
#include "gui/widgets/text_edit.h"

#include <algorithm>

#include "base/text.h"

namespace zel {
namespace {

// A snapshot holds the whole text, so 100 steps of a 32 KiB entry take about 3 MB.
constexpr size_t kUndoSteps = 100;
enum editKind { kNoEdit = 0, kTyping = 1, kOther = 2 };

struct decoded {
  char32_t C;
  size_t Len;
};

// The character at i; a byte that starts no valid sequence counts as one U+FFFD.
decoded charAt(std::string_view s, size_t i) {
  char32_t cp = 0;
  size_t n = decodeUTF8(s, i, &cp);
  if (n == 0) return {0xFFFD, 1};
  return {cp, n};
}

size_t nextChar(std::string_view s, size_t i) { return i < s.size() ? i + charAt(s, i).Len : i; }

// The decoded length must equal len exactly: with "aé" and i = 3, len 3 decodes only the "a" and
// is refused, len 2 matches and gives 1. One-byte characters and stray bytes fall through to i -
// 1.
size_t prevChar(std::string_view s, size_t i) {
  if (i == 0) return 0;
  // A character is at most four bytes: try the longest valid sequence that ends at i.
  for (size_t len = std::min<size_t>(4, i); len >= 2; --len) {
    char32_t cp;
    if (decodeUTF8(s, i - len, &cp) == len) return i - len;
  }
  return i - 1;
}

// Blanks that allow a line break after them (not the no-break spaces U+00A0, U+2007, U+202F).
bool isBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
         (c >= 0x2008 && c <= 0x200B) || c == 0x205F || c == 0x3000;
}

// Anything but a blank or a line break counts, so punctuation and no-break spaces belong to words.
bool isWordChar(char32_t c) { return c != '\n' && !isBlank(c); }

// Wraps one paragraph [p, q) greedily, remembering the last place after a blank. With width 5 and
// characters 1 wide, "aaa bbb" overflows at byte 5: the row {0, 4} is closed, x drops from 5 to 5
// - 4 = 1 for the "b" already passed, and the rest becomes {4, 7}.
void wrapParagraph(std::string_view text, size_t p, size_t q, float width,
                   const advanceFunc& advance, std::vector<wrapRow>& rows) {
  constexpr size_t none = std::string_view::npos;
  size_t rowStart = p, lastBreak = none, i = p;
  float x = 0.0f, xAtBreak = 0.0f;
  while (i < q) {
    decoded d = charAt(text, i);
    float w = advance(d.C);
    if (isBlank(d.C)) {
      // Blanks never push a row over: they hang at its end, and a break may follow them.
      x += w;
      i += d.Len;
      lastBreak = i;
      xAtBreak = x;
      continue;
    }
    // Without i > rowStart, a character wider than the whole row would be retried forever on new
    // empty rows; instead it gets a row of its own.
    if (width >= 0.0f && x + w > width && i > rowStart) {
      if (lastBreak != none && lastBreak > rowStart) {
        rows.push_back({rowStart, lastBreak});
        x -= xAtBreak;  // the part of the word already passed moves down with it
        rowStart = lastBreak;
      } else {
        // A word wider than the row: break it at the edge.
        rows.push_back({rowStart, i});
        rowStart = i;
        x = 0.0f;
      }
      lastBreak = none;
      continue;  // measure the same character again on the new row
    }
    x += w;
    i += d.Len;
  }
  // Pushed even when the paragraph is empty, so a blank line has a row for the caret.
  rows.push_back({rowStart, q});
}

// A soft break shares its offset with the next row, while a line break leaves a gap of one byte
// for the "\n" between End and the next Begin.
bool softEnd(const std::vector<wrapRow>& rows, size_t r) {
  return r + 1 < rows.size() && rows[r + 1].Begin == rows[r].End;
}

size_t selBegin(const textEditState& st) { return std::min(st.Caret, st.Anchor); }
size_t selEnd(const textEditState& st) { return std::max(st.Caret, st.Anchor); }
bool hasSelection(const textEditState& st) { return st.Caret != st.Anchor; }

// Skips the rest of the word and the blanks after it: in "foo  bar" 0 leads to 5. A line break is
// neither word nor blank, so both loops stop there and it takes a step of its own.
size_t nextWordStart(std::string_view s, size_t i) {
  if (i < s.size() && s[i] == '\n') return i + 1;
  while (i < s.size() && isWordChar(charAt(s, i).C)) i = nextChar(s, i);
  while (i < s.size() && isBlank(charAt(s, i).C)) i = nextChar(s, i);
  return i;
}

// Blanks skipped back to a line start end the move there; only a caret already at the line start
// steps over the break. In "ab\n  cd" 5 leads to 3, and 3 leads to 2.
size_t prevWordStart(std::string_view s, size_t i) {
  size_t start = i;
  while (i > 0 && isBlank(charAt(s, prevChar(s, i)).C)) i = prevChar(s, i);
  if (i > 0 && s[i - 1] == '\n') return i == start ? i - 1 : i;
  while (i > 0 && isWordChar(charAt(s, prevChar(s, i)).C)) i = prevChar(s, i);
  return i;
}

// Call before changing text. A run of typing keeps just the snapshot from before its first
// character, so one undo removes the whole run; placeCaret ends the run by resetting LastEdit. A
// new edit makes the undone states unreachable, hence the cleared Redo.
void remember(const std::string& text, textEditState& st, int kind) {
  if (!(kind == kTyping && st.LastEdit == kTyping)) {
    st.Undo.push_back({text, st.Caret, st.Anchor});
    if (st.Undo.size() > kUndoSteps) st.Undo.erase(st.Undo.begin());
  }
  st.Redo.clear();
  st.LastEdit = kind;
}

// Serves both directions: undo moves from Undo to Redo, redo the other way round. The current
// state is saved first so that the step can be reversed.
void restore(std::string& text, textEditState& st, std::vector<editSnapshot>& from,
             std::vector<editSnapshot>& to) {
  if (from.empty()) return;
  to.push_back({text, st.Caret, st.Anchor});
  editSnapshot s = std::move(from.back());
  from.pop_back();
  text = std::move(s.Text);
  st.Caret = s.Caret;
  st.Anchor = s.Anchor;
  st.CaretAtRowEnd = false;
  st.LastEdit = kNoEdit;
  clampEdit(text, st);
}

void eraseRange(std::string& text, textEditState& st, size_t a, size_t b) {
  // An empty range, as from Backspace at the start or Delete at the end, leaves no undo step and
  // keeps Redo.
  if (a >= b) return;
  remember(text, st, kOther);
  text.erase(a, b - a);
  st.Caret = st.Anchor = a;
  st.CaretAtRowEnd = false;
}

void copySelection(const std::string& text, const textEditState& st, const editContext& ctx) {
  if (hasSelection(st) && ctx.SetClipboard) ctx.SetClipboard(selectedText(text, st));
}

void paste(std::string& text, textEditState& st, const editContext& ctx) {
  if (!ctx.GetClipboard) return;
  std::string s = ctx.GetClipboard();
  // An empty clipboard must neither delete the selection nor add an undo step.
  if (s.empty()) return;
  remember(text, st, kOther);
  insertText(text, st, s);
}

std::string cleanInput(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t n = decodeUTF8(s, i, &cp);
    if (n == 0) {  // invalid UTF-8: dropped
      ++i;
      continue;
    }
    // "\r\n" and a lone "\r" both become one "\n": the extra ++i skips the "\n" of a pair, so
    // "a\r\nb" gives "a\nb".
    if (cp == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (cp == '\n' || cp == '\t' ||
               (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0))) {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace

// The lead byte carries the top bits and each following byte six more: U+20AC becomes E2 82 AC.
std::string utf8Of(char32_t c) {
  std::string o;
  if (c < 0x80) {
    o += static_cast<char>(c);
  } else if (c < 0x800) {
    o += static_cast<char>(0xC0 | (c >> 6));
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) return o;
    o += static_cast<char>(0xE0 | (c >> 12));
    o += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    o += static_cast<char>(0xF0 | (c >> 18));
    o += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    o += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  }
  return o;
}

std::vector<wrapRow> wrapText(std::string_view text, float width, const advanceFunc& advance) {
  std::vector<wrapRow> rows;
  wrapTextFrom(text, 0, width, advance, rows);
  return rows;
}

void wrapTextFrom(std::string_view text, size_t from, float width, const advanceFunc& advance,
                  std::vector<wrapRow>& rows) {
  size_t p = std::min(from, text.size());
  for (;;) {
    size_t q = text.find('\n', p);
    if (q == std::string_view::npos) q = text.size();
    wrapParagraph(text, p, q, width, advance, rows);
    // Tested after wrapping, so text ending in "\n" still gets its last empty row: "a\n" gives {0,
    // 1} and {2, 2}.
    if (q == text.size()) break;
    p = q + 1;
  }
}

// The returned reference points into st.Rows and its contents change with the next layout, so
// don't hold it across an edit.
const std::vector<wrapRow>& layoutRows(const std::string& text, textEditState& st, float width,
                                       unsigned long long key, const advanceFunc& advance) {
  if (!st.LayoutValid || st.LayoutWidth != width || st.LayoutKey != key || st.LaidOut != text) {
    st.Rows = wrapText(text, width, advance);
    st.LaidOut = text;
    st.LayoutWidth = width;
    st.LayoutKey = key;
    st.LayoutValid = true;
  }
  return st.Rows;
}

void clampEdit(const std::string& text, textEditState& st) {
  auto fix = [&](size_t p) {
    p = std::min(p, text.size());
    // Step back onto the first byte of a character.
    while (p > 0 && p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    return p;
  };
  st.Caret = fix(st.Caret);
  st.Anchor = fix(st.Anchor);
}

// The offset of a soft break lies in two rows. With rows {0, 4} and {4, 7}, caret 4 belongs to row
// 1, or to row 0 when CaretAtRowEnd is set.
size_t caretRow(const std::vector<wrapRow>& rows, const textEditState& st) {
  for (size_t r = 0; r < rows.size(); ++r) {
    if (st.Caret < rows[r].Begin || st.Caret > rows[r].End) continue;
    if (st.Caret == rows[r].End && softEnd(rows, r) && !st.CaretAtRowEnd) continue;
    return r;
  }
  return rows.empty() ? 0 : rows.size() - 1;
}

float xInRow(std::string_view text, const wrapRow& row, size_t pos, const advanceFunc& advance) {
  float x = 0.0f;
  for (size_t i = row.Begin; i < row.End && i < pos;) {
    decoded d = charAt(text, i);
    x += advance(d.C);
    i += d.Len;
  }
  return x;
}

size_t posInRow(std::string_view text, const std::vector<wrapRow>& rows, size_t r, float x,
                const advanceFunc& advance, bool* atRowEnd) {
  *atRowEnd = false;
  if (rows.empty()) return 0;
  r = std::min(r, rows.size() - 1);
  const wrapRow& row = rows[r];
  float cx = 0.0f;
  for (size_t i = row.Begin; i < row.End;) {
    decoded d = charAt(text, i);
    float w = advance(d.C);
    // The middle of a character decides the side: with characters 10 wide, x = 14 is past 5 but
    // before 15, so the caret goes before the second one.
    if (x < cx + w / 2.0f) return i;
    cx += w;
    i += d.Len;
  }
  *atRowEnd = softEnd(rows, r);
  return row.End;
}

void placeCaret(textEditState& st, size_t pos, bool extend, bool atRowEnd) {
  st.Caret = pos;
  if (!extend) st.Anchor = pos;
  st.CaretAtRowEnd = atRowEnd;
  // Any move drops the remembered column; vertical sets it again after this call.
  st.GoalX = -1.0f;
  st.LastEdit = kNoEdit;
  st.ScrollToCaret = true;
}

std::string selectedText(const std::string& text, const textEditState& st) {
  size_t a = std::min(selBegin(st), text.size()), b = std::min(selEnd(st), text.size());
  return text.substr(a, b - a);
}

// Grows from pos in both directions over characters of the same kind. In "foo bar" 5 gives {4, 7}
// and 3 gives the blank {3, 4}; an empty line gives an empty range.
std::pair<size_t, size_t> wordAt(std::string_view text, size_t pos) {
  pos = std::min(pos, text.size());
  auto kind = [&](size_t i) {
    char32_t c = charAt(text, i).C;
    return c == '\n' ? 0 : isBlank(c) ? 1 : 2;
  };
  // At the end of a word (or of the text) the word before is meant.
  if ((pos == text.size() || kind(pos) == 0) && pos > 0 && kind(prevChar(text, pos)) != 0)
    pos = prevChar(text, pos);
  if (pos >= text.size() || kind(pos) == 0) return {pos, pos};
  int k = kind(pos);
  size_t a = pos, b = pos;
  while (a > 0 && kind(prevChar(text, a)) == k) a = prevChar(text, a);
  while (b < text.size() && kind(b) == k) b = nextChar(text, b);
  return {a, b};
}

void insertText(std::string& text, textEditState& st, std::string_view s) {
  clampEdit(text, st);
  std::string in = cleanInput(s);
  size_t a = selBegin(st), b = selEnd(st);
  // The selection is about to go, so its bytes count as free. The inner min keeps the unsigned
  // subtraction at 0 when the text is already over the limit.
  size_t room = kEntryTextLimit - std::min(kEntryTextLimit, text.size() - (b - a));
  if (in.size() > room) {
    // in[cut] is the first byte dropped; while it continues a character, the cut moves back. With
    // room 2, a three-byte "€" is dropped whole.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(in[cut]) & 0xC0) == 0x80) --cut;
    in.resize(cut);
  }
  text.replace(a, b - a, in);
  st.Caret = st.Anchor = a + in.size();
  st.CaretAtRowEnd = false;
  st.GoalX = -1.0f;
  st.ScrollToCaret = true;
}

bool editKey(std::string& text, textEditState& st, const keyEvent& ev, const editContext& ctx) {
  clampEdit(text, st);
  // Comes before the Alt test, so a character typed with AltGr is still inserted.
  if (ev.Char != 0) {
    remember(text, st, kTyping);
    insertText(text, st, utf8Of(ev.Char));
    return true;
  }
  // Alt combinations belong to the window (and AltGr arrives as Ctrl+Alt on Windows).
  if (ev.Alt) return false;
  const bool shift = ev.Shift, ctrl = ev.Ctrl;
  // Before the first drawing LayoutWidth is -1, so rows then end at line breaks only.
  auto rows = [&]() -> const std::vector<wrapRow>& {
    return layoutRows(text, st, st.LayoutWidth, ctx.LayoutKey, ctx.Advance);
  };
  auto vertical = [&](int delta) {
    const std::vector<wrapRow>& rs = rows();
    size_t r = caretRow(rs, st);
    // Starts from the remembered x when there is one, so passing through a short row does not lose
    // the column.
    float goal = st.GoalX >= 0.0f ? st.GoalX : xInRow(text, rs[r], st.Caret, ctx.Advance);
    long target =
        std::clamp<long>(static_cast<long>(r) + delta, 0, static_cast<long>(rs.size()) - 1);
    bool atEnd = false;
    size_t pos = posInRow(text, rs, static_cast<size_t>(target), goal, ctx.Advance, &atEnd);
    placeCaret(st, pos, shift, atEnd);
    st.GoalX = goal;
  };

  switch (ev.Key) {
    case keyCode::Left:
      // A plain arrow with a selection only collapses it to the edge on that side.
      if (hasSelection(st) && !shift && !ctrl)
        placeCaret(st, selBegin(st), false);
      else
        placeCaret(st, ctrl ? prevWordStart(text, st.Caret) : prevChar(text, st.Caret), shift);
      return true;
    case keyCode::Right:
      if (hasSelection(st) && !shift && !ctrl)
        placeCaret(st, selEnd(st), false);
      else
        placeCaret(st, ctrl ? nextWordStart(text, st.Caret) : nextChar(text, st.Caret), shift);
      return true;
    case keyCode::Up: vertical(-1); return true;
    case keyCode::Down: vertical(1); return true;
    case keyCode::PageUp: vertical(-std::max(1, ctx.PageRows)); return true;
    case keyCode::PageDown: vertical(std::max(1, ctx.PageRows)); return true;
    case keyCode::Home:
      if (ctrl) {
        placeCaret(st, 0, shift);
      } else {
        const std::vector<wrapRow>& rs = rows();
        placeCaret(st, rs[caretRow(rs, st)].Begin, shift);
      }
      return true;
    case keyCode::End:
      if (ctrl) {
        placeCaret(st, text.size(), shift);
      } else {
        const std::vector<wrapRow>& rs = rows();
        size_t r = caretRow(rs, st);
        // At a soft break the flag keeps the caret on this row; without it caretRow would show it
        // at the start of the next.
        placeCaret(st, rs[r].End, shift, softEnd(rs, r));
      }
      return true;
    case keyCode::Backspace:
      if (hasSelection(st))
        eraseRange(text, st, selBegin(st), selEnd(st));
      else
        eraseRange(text, st, ctrl ? prevWordStart(text, st.Caret) : prevChar(text, st.Caret),
                   st.Caret);
      st.ScrollToCaret = true;
      return true;
    case keyCode::Delete:
      if (shift && !ctrl && hasSelection(st)) copySelection(text, st, ctx);  // Shift+Delete cuts
      if (hasSelection(st))
        eraseRange(text, st, selBegin(st), selEnd(st));
      else
        eraseRange(text, st, st.Caret,
                   ctrl ? nextWordStart(text, st.Caret) : nextChar(text, st.Caret));
      st.ScrollToCaret = true;
      return true;
    case keyCode::Insert:
      if (ctrl && !shift) copySelection(text, st, ctx);
      if (shift && !ctrl) paste(text, st, ctx);
      // Insert without a modifier is left to the caller.
      return ctrl || shift;
    case keyCode::Enter:
      if (ctrl) return false;  // the window's shortcut
      // Counted as typing, so a line break joins the current undo step.
      remember(text, st, kTyping);
      insertText(text, st, "\n");
      return true;
    case keyCode::A:
      if (!ctrl) return false;
      // ScrollToCaret stays as it is, so selecting everything does not ask the view to jump to the
      // end.
      st.Anchor = 0;
      st.Caret = text.size();
      st.CaretAtRowEnd = false;
      st.LastEdit = kNoEdit;
      return true;
    case keyCode::C:
      if (!ctrl) return false;
      copySelection(text, st, ctx);
      return true;
    case keyCode::X:
      if (!ctrl) return false;
      // Copied first, since erasing collapses the selection.
      copySelection(text, st, ctx);
      eraseRange(text, st, selBegin(st), selEnd(st));
      return true;
    case keyCode::V:
      if (!ctrl) return false;
      paste(text, st, ctx);
      return true;
    case keyCode::Z:
      if (!ctrl) return false;
      // Ctrl+Shift+Z redoes, the same as Ctrl+Y.
      if (shift)
        restore(text, st, st.Redo, st.Undo);
      else
        restore(text, st, st.Undo, st.Redo);
      st.ScrollToCaret = true;
      return true;
    case keyCode::Y:
      if (!ctrl) return false;
      restore(text, st, st.Redo, st.Undo);
      st.ScrollToCaret = true;
      return true;
    default: return false;
  }
}

}  // namespace zel
