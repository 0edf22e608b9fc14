// A reader's requests as the changes a key or a click makes: the same handlers run, so a
// button pressed through the accessibility API starts the run exactly as Enter would, and
// text set through it passes the entry's rules for typed text.
#include "gui/a11y/tree.h"
#include "gui/widgets/keyboard.h"
#include "gui/widgets/main_window.h"

namespace zel {
namespace {

bool press(Button& b) {
  if (!b.Visible || !b.Enabled || !b.OnTapped) return false;
  auto action = b.OnTapped;  // the action may replace the button's own
  action();
  return true;
}

bool setOpen(mainWindow& w, bool open) {
  if (!focusable(w, focusTarget::Department)) return false;
  setFocus(w, focusTarget::Department);
  Select& s = w.Department;
  s.Open = open;
  s.Highlighted = open ? (s.Selected >= 0 ? s.Selected : 0) : -1;
  s.ScrollToHighlight = open;
  return true;
}

bool choose(mainWindow& w, int i) {
  Select& s = w.Department;
  if (!focusable(w, focusTarget::Department) || i < 0 ||
      i >= static_cast<int>(s.Options.size()))
    return false;
  s.Open = false;
  s.Highlighted = -1;
  if (i != s.Selected) {
    s.Selected = i;
    if (s.OnChanged) s.OnChanged(s.Options[static_cast<size_t>(i)]);
  }
  return true;
}

bool setText(mainWindow& w, const std::string& text) {
  if (!focusable(w, focusTarget::Description)) return false;
  Entry& e = w.Description;
  // As the user would: select everything, then paste the new text over it (or delete it).
  // So the entry's character rules and limit apply, and one undo step brings the old text
  // back.
  editContext ctx;
  ctx.GetClipboard = [&text] { return text; };
  editKey(e.Text, e.Edit, keyPress(keyCode::A, false, true), ctx);
  keyEvent put = text.empty() ? keyPress(keyCode::Delete) : keyPress(keyCode::V, false, true);
  editKey(e.Text, e.Edit, put, ctx);
  e.Edit.ScrollToCaret = true;
  return true;
}

// The grid cell of an id, or false when the id is none of the grid's data cells.
bool gridCellOf(const mainWindow& w, a11yId id, int* row, int* column) {
  if (!w.GridAreaVisible || !w.Grid) return false;
  int rows = static_cast<int>(w.Grid->Rows.size());
  for (int r = 0; r < rows; ++r) {
    if (id < a11yCellId(r, 0) || id > a11yCellId(r, 7)) continue;
    *row = r;
    *column = static_cast<int>(id - a11yCellId(r, 0));
    return true;
  }
  if (id >= a11yRowId(0)) {
    for (int r = 0; r < rows; ++r)
      if (id == a11yRowId(r)) {
        *row = r;
        *column = 0;
        return true;
      }
  }
  return false;
}

void moveCursor(mainWindow& w, int row, int column) {
  w.GridCursor.Row = row;
  w.GridCursor.Column = column;
  w.GridCursor.ScrollToCursor = true;
}

bool focusCell(mainWindow& w, int row, int column) {
  if (!focusable(w, focusTarget::Grid)) return false;
  moveCursor(w, row, column);
  setFocus(w, focusTarget::Grid);
  return true;
}

int optionOf(const mainWindow& w, a11yId id) {
  int n = static_cast<int>(w.Department.Options.size());
  for (int i = 0; i < n; ++i)
    if (a11yOptionId(i) == id) return i;
  return -1;
}

bool focusNode(mainWindow& w, a11yId id) {
  focusTarget t = focusTarget::None;
  switch (id) {
    case kA11yDepartment: t = focusTarget::Department; break;
    case kA11yDescription: t = focusTarget::Description; break;
    case kA11yStart: t = focusTarget::Start; break;
    case kA11yLog: t = focusTarget::Log; break;
    case kA11yEnd: t = focusTarget::End; break;
    default: break;
  }
  if (t == focusTarget::None || !focusable(w, t)) return false;
  setFocus(w, t);
  return true;
}

}  // namespace

bool applyA11yRequest(mainWindow& w, const a11yRequest& r) {
  int row = 0, column = 0;
  const bool cell = gridCellOf(w, r.Node, &row, &column);
  const int option = optionOf(w, r.Node);
  switch (r.Action) {
    case a11yAction::Press:
      if (r.Node == kA11yStart) return focusable(w, focusTarget::Start) && press(w.Start);
      if (r.Node == kA11yEnd) return focusable(w, focusTarget::End) && press(w.End);
      if (r.Node == kA11yDepartment) return setOpen(w, !w.Department.Open);
      if (option >= 0) return choose(w, option);
      if (cell) return focusCell(w, row, column);
      return false;
    case a11yAction::Focus:
      if (cell) return focusCell(w, row, column);
      // The table as a whole: its cursor's cell, where the keys would put the user.
      if (r.Node == kA11yGrid) return focusCell(w, w.GridCursor.Row, w.GridCursor.Column);
      if (option >= 0) {
        // An option takes the keyboard in the open list only; in a closed one it is chosen
        // as the arrow keys would.
        if (!focusable(w, focusTarget::Department)) return false;
        setFocus(w, focusTarget::Department);
        if (!w.Department.Open) return choose(w, option);
        w.Department.Highlighted = option;
        w.Department.ScrollToHighlight = true;
        return true;
      }
      return focusNode(w, r.Node);
    case a11yAction::Expand:
    case a11yAction::Collapse:
      if (r.Node != kA11yDepartment && r.Node != kA11yDepartmentList) return false;
      return setOpen(w, r.Action == a11yAction::Expand);
    case a11yAction::Select:
      if (option >= 0) return choose(w, option);
      if (r.Node == kA11yDepartment || r.Node == kA11yDepartmentList) return choose(w, r.Index);
      if (cell) return focusCell(w, row, column);
      return false;
    case a11yAction::SetText:
      if (r.Node != kA11yDescription) return false;
      return setText(w, r.Text);
    case a11yAction::ScrollIntoView:
      if (cell) {
        // Scrolls without taking the keyboard: the cursor is where the grid draws from.
        moveCursor(w, row, column);
        return true;
      }
      if (option >= 0) {
        if (!w.Department.Open) return false;
        w.Department.Highlighted = option;
        w.Department.ScrollToHighlight = true;
        return true;
      }
      // The log area is always drawn whole; its lines scroll with the keys.
      return r.Node == kA11yLog;
  }
  return false;
}

}  // namespace zel
