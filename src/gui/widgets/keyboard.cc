#include "gui/widgets/keyboard.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace zel {
namespace {

constexpr std::array<focusTarget, 6> kTabOrder = {focusTarget::Department, focusTarget::Description,
                                                  focusTarget::Start, focusTarget::Grid,
                                                  focusTarget::Log, focusTarget::End};

void press(Button& b) {
  if (!b.Visible || !b.Enabled || !b.OnTapped) return;
  // Copy first: the action may replace the button's own action.
  auto action = b.OnTapped;
  action();
}

void choose(Select& s, int i) {
  if (i < 0 || i >= static_cast<int>(s.Options.size())) return;
  if (i == s.Selected) return;
  s.Selected = i;
  if (s.OnChanged) s.OnChanged(s.Options[i]);
}

void openList(Select& s) {
  s.Open = true;
  s.Highlighted = s.Selected >= 0 ? s.Selected : 0;
  s.ScrollToHighlight = true;
}

void closeList(Select& s) {
  s.Open = false;
  s.Highlighted = -1;
}

// The index a moving key leads to from `from`, or -2 when the key does not move.
int moved(const Select& s, keyCode k, int from) {
  int last = static_cast<int>(s.Options.size()) - 1;
  if (last < 0) return -2;
  if (from < 0) {
    // Nothing chosen yet: every moving key starts at one end of the list.
    if (k == keyCode::End) return last;
    if (k == keyCode::Up || k == keyCode::Down || k == keyCode::Home || k == keyCode::PageUp ||
        k == keyCode::PageDown)
      return 0;
    return -2;
  }
  switch (k) {
    case keyCode::Up: return std::max(0, from - 1);
    case keyCode::Down: return std::min(last, from + 1);
    case keyCode::Home: return 0;
    case keyCode::End: return last;
    case keyCode::PageUp: return std::max(0, from - kListPage);
    case keyCode::PageDown: return std::min(last, from + kListPage);
    default: return -2;
  }
}

int typeAhead(Select& s, int from, char32_t c, double now) {
  if (s.TypeAheadAt < 0.0 || now - s.TypeAheadAt > kTypeAheadPause) s.TypeAhead.clear();
  s.TypeAheadAt = now;
  s.TypeAhead += toLower(utf8Of(c));
  return typeAheadMatch(s.Options, from, s.TypeAhead);
}

bool isListToggle(const keyEvent& ev) {
  // Alt+F4 is the window's (it closes it).
  return (ev.Key == keyCode::F4 && !ev.Alt) ||
         (ev.Alt && (ev.Key == keyCode::Down || ev.Key == keyCode::Up));
}

// Keys while the list is open. Tab chooses and closes but is not used up, so the focus moves on.
bool listKey(Select& s, const keyEvent& ev, double now) {
  if (ev.Char != 0) {
    if (ev.Char == ' ') return true;  // Space arrives as a key as well
    int i = typeAhead(s, s.Highlighted, ev.Char, now);
    if (i >= 0) {
      s.Highlighted = i;
      s.ScrollToHighlight = true;
    }
    return true;
  }
  if (ev.Key == keyCode::Tab) {
    choose(s, s.Highlighted);
    closeList(s);
    return false;
  }
  if (ev.Key == keyCode::Escape) {
    closeList(s);
    return true;
  }
  if (isListToggle(ev) || ev.Key == keyCode::Enter || ev.Key == keyCode::Space) {
    choose(s, s.Highlighted);
    closeList(s);
    return true;
  }
  int i = ev.Alt ? -2 : moved(s, ev.Key, s.Highlighted);
  if (i >= 0) {
    s.Highlighted = i;
    s.ScrollToHighlight = true;
  }
  return true;  // the open list takes every key
}

bool selectKey(mainWindow& w, const keyEvent& ev, double now) {
  Select& s = w.Department;
  if (!s.Enabled) return false;
  if (ev.Char != 0) {
    if (ev.Char == ' ') return false;  // handled as the Space key
    choose(s, typeAhead(s, s.Selected, ev.Char, now));
    return true;
  }
  if (isListToggle(ev) || (ev.Key == keyCode::Space && !ev.Ctrl && !ev.Alt)) {
    openList(s);
    return true;
  }
  if (ev.Key == keyCode::Enter && !ev.Alt) {
    if (focusable(w, focusTarget::Start))
      press(w.Start);
    else
      openList(s);
    return true;
  }
  if (ev.Alt || ev.Ctrl) return false;
  int i = moved(s, ev.Key, s.Selected);
  if (i < 0) return false;
  choose(s, i);
  return true;
}

// The grid's cursor keys: arrows across cells, Page Up/Down by the rows in view, Home and
// End to the first and the last row (Ctrl+Home/End as well, as in a spreadsheet).
bool gridKey(mainWindow& w, const keyEvent& ev) {
  if (ev.Alt || ev.Char != 0) return false;
  gridCursor& c = w.GridCursor;
  const int last = static_cast<int>(w.Grid->Rows.size()) - 1;
  const int page = std::max(1, c.PageRows);
  int row = c.Row, column = c.Column;
  switch (ev.Key) {
    case keyCode::Up: --row; break;
    case keyCode::Down: ++row; break;
    case keyCode::Left: --column; break;
    case keyCode::Right: ++column; break;
    case keyCode::PageUp: row -= page; break;
    case keyCode::PageDown: row += page; break;
    case keyCode::Home: row = 0; break;
    case keyCode::End: row = last; break;
    default: return false;
  }
  c.Row = std::clamp(row, 0, last);
  c.Column = std::clamp(column, 0, 7);
  c.ScrollToCursor = true;
  return true;
}

// The log is read-only: Ctrl+A selects it all, Ctrl+C (or Ctrl+Insert) copies the selection or,
// with nothing selected, the whole log; the moving keys scroll it. Typing does nothing.
bool logKey(mainWindow& w, const keyEvent& ev, const editContext& ctx) {
  if (ev.Char != 0 || ev.Alt) return false;
  textEditState& st = w.LogView.Selection;
  const std::string& text = w.Log->Text;
  clampEdit(text, st);
  if (ev.Ctrl && ev.Key == keyCode::A) {
    st.Anchor = 0;
    st.Caret = text.size();
    st.CaretAtRowEnd = false;
    return true;
  }
  if (ev.Ctrl && !ev.Shift && (ev.Key == keyCode::C || ev.Key == keyCode::Insert)) {
    std::string part = selectedText(text, st);
    if (ctx.SetClipboard) ctx.SetClipboard(part.empty() ? text : part);
    return true;
  }
  std::vector<logScroll>& to = w.LogView.Scrolls;
  switch (ev.Key) {
    case keyCode::Up: to.push_back(logScroll::RowUp); return true;
    case keyCode::Down: to.push_back(logScroll::RowDown); return true;
    case keyCode::PageUp: to.push_back(logScroll::PageUp); return true;
    case keyCode::PageDown: to.push_back(logScroll::PageDown); return true;
    case keyCode::Home: to.push_back(logScroll::Top); return true;
    case keyCode::End: to.push_back(logScroll::Bottom); return true;
    default: return false;
  }
}

bool buttonKey(Button& b, const keyEvent& ev) {
  if (ev.Ctrl || ev.Alt || (ev.Key != keyCode::Enter && ev.Key != keyCode::Space)) return false;
  press(b);
  return true;
}

}  // namespace

bool focusable(const mainWindow& w, focusTarget t) {
  switch (t) {
    case focusTarget::Department: return w.ControlsVisible && w.Department.Enabled;
    case focusTarget::Description: return w.ControlsVisible && w.Description.Enabled;
    case focusTarget::Start: return w.ControlsVisible && w.Start.Visible && w.Start.Enabled;
    case focusTarget::Grid: return w.GridAreaVisible && w.Grid && !w.Grid->Rows.empty();
    case focusTarget::Log: return true;  // the log area is always shown
    case focusTarget::End: return w.End.Visible && w.End.Enabled;
    case focusTarget::None: break;
  }
  return false;
}

focusTarget nextFocus(const mainWindow& w, focusTarget from, bool backward) {
  int n = static_cast<int>(kTabOrder.size());
  auto it = std::find(kTabOrder.begin(), kTabOrder.end(), from);
  // From nothing, forward starts at the first widget and backward at the last.
  int at = it == kTabOrder.end() ? (backward ? n : -1) : static_cast<int>(it - kTabOrder.begin());
  for (int k = 1; k <= n; ++k) {
    int i = ((at + (backward ? -k : k)) % n + n) % n;
    if (focusable(w, kTabOrder[i])) return kTabOrder[i];
  }
  return focusTarget::None;
}

void setFocus(mainWindow& w, focusTarget t) {
  if (t == w.Focus) return;
  if (w.Focus == focusTarget::Department) closeList(w.Department);
  w.Department.TypeAhead.clear();
  w.Focus = t;
  if (t == focusTarget::Description) w.Description.Edit.ScrollToCaret = true;
  if (t == focusTarget::Grid) {
    // The cursor stays where it was, within the rows there are now.
    int last = std::max(0, static_cast<int>(w.Grid ? w.Grid->Rows.size() : 0) - 1);
    w.GridCursor.Row = std::clamp(w.GridCursor.Row, 0, last);
    w.GridCursor.ScrollToCursor = true;
  }
}

void settleFocus(mainWindow& w) {
  if (w.Focus != focusTarget::None && focusable(w, w.Focus)) return;
  // The grid and the log are places to read, entered by Tab or the mouse: a result arriving
  // must not pull the focus, and with it a screen reader's speech, into the grid, and a focus
  // whose widget went away falls into neither, so the end button gets the keyboard when it
  // shows.
  auto reading = [](focusTarget t) { return t == focusTarget::Grid || t == focusTarget::Log; };
  focusTarget t = w.Focus;
  for (size_t i = 0; i < kTabOrder.size(); ++i) {
    t = nextFocus(w, t, false);
    if (!reading(t)) break;
  }
  setFocus(w, reading(t) ? focusTarget::None : t);
}

int typeAheadMatch(const std::vector<std::string>& options, int from, std::string_view letters) {
  int n = static_cast<int>(options.size());
  if (n == 0 || letters.empty()) return -1;
  char32_t cp = 0;
  size_t first = std::max<size_t>(1, decodeUTF8(letters, 0, &cp));
  bool repeated = letters.size() % first == 0;
  for (size_t i = first; repeated && i < letters.size(); i += first)
    repeated = letters.substr(i, first) == letters.substr(0, first);
  std::string_view prefix = repeated ? letters.substr(0, first) : letters;
  int start = std::max(0, repeated ? from + 1 : from);
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    if (startsWith(toLower(options[i]), prefix)) return i;
  }
  return -1;
}

bool handleKey(mainWindow& w, const keyEvent& ev, const keyContext& ctx) {
  settleFocus(w);
  if (w.Focus == focusTarget::Department && w.Department.Open && listKey(w.Department, ev, ctx.Now))
    return true;
  if (ev.Key == keyCode::Tab && !ev.Ctrl && !ev.Alt) {
    setFocus(w, nextFocus(w, w.Focus, ev.Shift));
    return true;
  }
  switch (w.Focus) {
    case focusTarget::Department: return selectKey(w, ev, ctx.Now);
    case focusTarget::Description:
      if (ev.Key == keyCode::Enter && ev.Ctrl && !ev.Alt) {
        if (focusable(w, focusTarget::Start)) press(w.Start);
        return true;
      }
      return editKey(w.Description.Text, w.Description.Edit, ev, ctx.Edit);
    case focusTarget::Start: return buttonKey(w.Start, ev);
    case focusTarget::Grid: return gridKey(w, ev);
    case focusTarget::Log: return logKey(w, ev, ctx.Edit);
    case focusTarget::End: return buttonKey(w.End, ev);
    case focusTarget::None: break;
  }
  return false;
}

}  // namespace zel
