#include "gui/a11y/tree.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "base/text.h"
#include "gui/widgets/countdown.h"
#include "gui/widgets/main_window.h"

namespace zel {
namespace {

// Id blocks of the parts that come in numbers; the fixed parts stay below kOptionBase.
constexpr a11yId kOptionBase = 0x1000;
constexpr a11yId kGridBase = 0x10000;
constexpr a11yId kGridRowStride = 16;  // room for the row itself and its eight columns

// Seconds of the closing countdown at which the status line is read out again. Once a second
// would keep a reader talking for three minutes over everything else the user asks it to
// read; these points say how much time is left while it still matters.
constexpr std::array<int, 5> kCountdownAnnounced = {kCloseSeconds, 120, 60, 30, 10};

// The level of a verdict in words: the cell's colour says it to a sighted user.
std::string_view levelWords(int level) {
  switch (level) {
    case 1: return "OK";
    case 2: return "teilweise";
    case 3: return "fehlgeschlagen";
    default: return "nicht getestet";
  }
}

// A verdict cell's accessible name: its text and its level in words. A text that is only the
// level cut short ("teil", "fehl", "OK") gives the words alone, the dash of an untested cell
// gives "nicht getestet".
std::string cellName(const gridCell& c) {
  std::string_view words = levelWords(c.Level);
  const std::string& text = c.Text;
  if (text.empty() || text == "—") return std::string(words);
  if (startsWith(words, text)) return std::string(words);
  return text + ", " + std::string(words);
}

// The seconds a countdown text shows and whether the run failed, when text is one.
bool parseCountdown(const std::string& text, int* seconds, int* status) {
  size_t d = text.find_first_of("0123456789");
  if (d == std::string::npos) return false;
  int n = 0;
  for (size_t i = d; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    n = n * 10 + (text[i] - '0');
  for (int s : {0, 1}) {
    if (countdownText(s, n) == text) {
      *seconds = n;
      *status = s;
      return true;
    }
  }
  return false;
}

// What the status line says to a reader: every text as it comes, but of the countdown only
// the announcement points; between them the text of the last point stays, so it is not read
// again.
std::string statusLiveText(const mainWindow& w) {
  int n = 0, status = 0;
  if (!w.End.Visible || !parseCountdown(w.Status.Text, &n, &status)) return w.Status.Text;
  int point = kCountdownAnnounced.front();
  for (int p : kCountdownAnnounced)
    if (p >= n) point = p;
  return countdownText(status, point);
}

struct builder {
  a11yTree T;
  // Runs of siblings share their parent: remember where it was found last.
  a11yId LastParent = 0;
  size_t LastParentAt = 0;
  // Adds a node under parent and returns its index (pointers into T.Nodes do not last).
  size_t add(a11yId parent, a11yId id, a11yRole role, std::string name, const a11yRect& bounds,
             uint32_t states = 0) {
    a11yNode n;
    n.Id = id;
    n.Parent = parent;
    n.Role = role;
    n.Name = std::move(name);
    n.Bounds = bounds;
    n.States = states;
    if (bounds.W <= 0 || bounds.H <= 0) n.States |= kA11yOffscreen;
    if (parent != 0 && parent != LastParent) {
      // Parents come shortly before their children: look from the end.
      for (size_t i = T.Nodes.size(); i-- > 0;)
        if (T.Nodes[i].Id == parent) {
          LastParent = parent;
          LastParentAt = i;
          break;
        }
    }
    if (parent != 0 && parent == LastParent) T.Nodes[LastParentAt].Children.push_back(id);
    T.Nodes.push_back(std::move(n));
    return T.Nodes.size() - 1;
  }
  a11yNode& at(size_t i) { return T.Nodes[i]; }
};

uint32_t flag(bool on, uint32_t bit) { return on ? bit : 0u; }
uint32_t enabled(bool on) { return flag(on, kA11yEnabled); }

// Character (code point) count of the first `bytes` bytes of text.
int codePoints(const std::string& text, size_t bytes) {
  int n = 0;
  for (size_t i = 0; i < std::min(bytes, text.size()); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

void addForm(builder& b, const mainWindow& w, const a11yLayout& l) {
  const a11yRect formBounds{
      std::min(l.DepartmentLabel.X, l.Description.X), l.DepartmentLabel.Y,
      std::max(l.Department.X + l.Department.W, l.Description.X + l.Description.W) -
          std::min(l.DepartmentLabel.X, l.Description.X),
      l.Description.Y + l.Description.H - l.DepartmentLabel.Y};
  b.add(kA11yWindow, kA11yForm, a11yRole::Form, "", formBounds);
  b.add(kA11yForm, kA11yDepartmentLabel, a11yRole::Label, "Fachbereich", l.DepartmentLabel);

  const Select& s = w.Department;
  uint32_t st = kA11yExpandable | enabled(s.Enabled) | flag(s.Open, kA11yExpanded);
  if (s.Enabled) st |= kA11yFocusable;
  size_t combo = b.add(kA11yForm, kA11yDepartment, a11yRole::ComboBox, "Fachbereich",
                       l.Department, st);
  b.at(combo).Description = s.Placeholder;
  b.at(combo).Value = s.selectedText();
  // The options are there while the list is closed too, as a closed list box has them; out
  // of view then.
  b.add(kA11yDepartment, kA11yDepartmentList, a11yRole::List, "Fachbereich",
        s.Open ? l.DepartmentList : a11yRect{}, enabled(s.Enabled));
  for (int i = 0; i < static_cast<int>(s.Options.size()); ++i) {
    a11yRect r = s.Open && i < static_cast<int>(l.Options.size()) ? l.Options[i] : a11yRect{};
    uint32_t ost = kA11ySelectable | enabled(s.Enabled) | flag(i == s.Selected, kA11ySelected);
    b.add(kA11yDepartmentList, a11yOptionId(i), a11yRole::ListItem, s.Options[i], r, ost);
  }

  b.add(kA11yForm, kA11yDescriptionLabel, a11yRole::Label, "Beschreibung", l.DescriptionLabel);
  const Entry& e = w.Description;
  uint32_t est = kA11yMultiLine | enabled(e.Enabled) | (e.Enabled ? kA11yFocusable | kA11yEditable
                                                                  : uint32_t{kA11yReadOnly});
  size_t entry = b.add(kA11yForm, kA11yDescription, a11yRole::Entry, "Beschreibung",
                       l.Description, est);
  a11yNode& n = b.at(entry);
  n.Description = e.Placeholder;
  n.Value = e.Text;
  n.Caret = codePoints(e.Text, e.Edit.Caret);
  if (e.Edit.Anchor != e.Edit.Caret) {
    n.SelectionStart = codePoints(e.Text, std::min(e.Edit.Anchor, e.Edit.Caret));
    n.SelectionEnd = codePoints(e.Text, std::max(e.Edit.Anchor, e.Edit.Caret));
  }
}

a11yRect cellRect(const a11yLayout& l, int row, int column) {
  size_t r = static_cast<size_t>(row + 1);
  if (r >= l.GridCells.size() || column < 0 ||
      static_cast<size_t>(column) >= l.GridCells[r].size())
    return {};
  return l.GridCells[r][static_cast<size_t>(column)];
}

// The union of a row's drawn cells; empty when none is drawn.
a11yRect rowRect(const a11yLayout& l, int row) {
  a11yRect first = cellRect(l, row, 0), last = cellRect(l, row, 7);
  if (first.W <= 0 || last.W <= 0) return {};
  return a11yRect{first.X, first.Y, last.X + last.W - first.X, std::max(first.H, last.H)};
}

void addGrid(builder& b, const mainWindow& w, const a11yLayout& l) {
  const summaryGrid& g = *w.Grid;
  const int rows = static_cast<int>(g.Rows.size());
  size_t table = b.add(kA11yWindow, kA11yGrid, a11yRole::Table, "Auswertung", l.Grid,
                       kA11yReadOnly | kA11yEnabled);
  b.at(table).RowCount = rows;
  b.at(table).ColumnCount = 8;
  size_t header = b.add(kA11yGrid, kA11yGridHeaderRow, a11yRole::Row, "", rowRect(l, -1));
  b.at(header).Row = -1;
  for (int c = 0; c < 8; ++c) {
    size_t h = b.add(kA11yGridHeaderRow, a11yCellId(-1, c), a11yRole::ColumnHeader,
                     std::string(kGridHeader[static_cast<size_t>(c)]), cellRect(l, -1, c));
    b.at(h).Row = -1;
    b.at(h).Column = c;
  }
  const bool gridFocused = w.Focus == focusTarget::Grid;
  for (int r = 0; r < rows; ++r) {
    const gridRow& row = g.Rows[static_cast<size_t>(r)];
    size_t rn = b.add(kA11yGrid, a11yRowId(r), a11yRole::Row, row.Label, rowRect(l, r));
    b.at(rn).Row = r;
    for (int c = 0; c < 8; ++c) {
      bool current = gridFocused && w.GridCursor.Row == r && w.GridCursor.Column == c;
      uint32_t st = kA11yFocusable | kA11ySelectable | kA11yEnabled | kA11yReadOnly |
                    flag(current, kA11yFocused | kA11ySelected);
      std::string name = c == 0 ? row.Label : cellName(row.Cells[static_cast<size_t>(c - 1)]);
      size_t cn = b.add(a11yRowId(r), a11yCellId(r, c),
                        c == 0 ? a11yRole::RowHeader : a11yRole::Cell, std::move(name),
                        cellRect(l, r, c), st);
      b.at(cn).Row = r;
      b.at(cn).Column = c;
    }
  }
}

}  // namespace

const a11yNode* a11yTree::find(a11yId id) const {
  for (const a11yNode& n : Nodes)
    if (n.Id == id) return &n;
  return nullptr;
}

std::string a11yTextOf(const a11yNode& n) {
  return n.Role == a11yRole::Log ? logTextOf(n.Log) : n.Value;
}

size_t a11yTextLength(const a11yNode& n) {
  return n.Role == a11yRole::Log ? n.Log.Chars : codePoints(std::string_view(n.Value));
}

a11yId a11yOptionId(int option) { return kOptionBase + static_cast<a11yId>(option); }

a11yId a11yRowId(int row) {
  if (row < 0) return kA11yGridHeaderRow;
  return kGridBase + static_cast<a11yId>(row + 1) * kGridRowStride;
}

a11yId a11yCellId(int row, int column) {
  return kGridBase + static_cast<a11yId>(row + 1) * kGridRowStride + 1 +
         static_cast<a11yId>(column);
}

a11yTree buildA11yTree(const mainWindow& w, const a11yLayout& l) {
  builder b;
  b.T.Nodes.reserve(64 + (w.Grid ? w.Grid->Rows.size() * 9 : 0) + w.Department.Options.size());
  b.add(0, kA11yWindow, a11yRole::Window, w.Product.Text, l.Window, kA11yEnabled);
  // The logo carries no text beyond the lines beside it: decoration, left out of the tree.
  b.add(kA11yWindow, kA11yOrg, a11yRole::StaticText, w.Org.Text, l.Org);
  b.add(kA11yWindow, kA11yProduct, a11yRole::StaticText, w.Product.Text, l.Product);
  b.add(kA11yWindow, kA11yCredit, a11yRole::StaticText, w.Credit.Text, l.Credit);
  b.add(kA11yWindow, kA11ySeparator, a11yRole::Separator, "", l.Separator);
  size_t status = b.add(kA11yWindow, kA11yStatus, a11yRole::Status, w.Status.Text, l.Status);
  b.at(status).Live = a11yLive::Polite;
  b.at(status).LiveText = statusLiveText(w);

  if (w.ControlsVisible) {
    addForm(b, w, l);
    if (w.Start.Visible) {
      uint32_t st = enabled(w.Start.Enabled) | flag(w.Start.Enabled, kA11yFocusable);
      b.add(kA11yWindow, kA11yStart, a11yRole::PushButton, w.Start.Text, l.Start, st);
    }
  }
  if (w.Progress.Visible)
    b.add(kA11yWindow, kA11yProgress, a11yRole::ProgressBar, "", l.Progress,
          kA11yEnabled | flag(w.Progress.Animating, kA11yBusy));
  if (w.GridAreaVisible) {
    if (w.Grid) {
      addGrid(b, w, l);
      b.add(kA11yWindow, kA11yGridLegend, a11yRole::StaticText, std::string(kGridLegend),
            l.GridLegend);
    } else if (w.GridPlaceholder.Visible) {
      b.add(kA11yWindow, kA11yGridPlaceholder, a11yRole::StaticText, w.GridPlaceholder.Text,
            l.GridPlaceholder);
    }
  }
  size_t log = b.add(kA11yWindow, kA11yLog, a11yRole::Log, "", l.Log,
                     kA11yEnabled | kA11yReadOnly | kA11yMultiLine | kA11yFocusable);
  {
    // The log takes the keyboard for reading, selecting and copying; its selection is the one
    // the mouse or Ctrl+A made.
    a11yNode& n = b.at(log);
    // Its text is shared with the window, not copied: the tree costs the same at every length.
    n.Log = logNow(w.Log);
    const textEditState& st = w.LogView.Selection;
    auto chars = [&](size_t byte) { return static_cast<int>(logCharOf(*w.Log, byte)); };
    if (w.Focus == focusTarget::Log) n.Caret = chars(st.Caret);
    if (st.Anchor != st.Caret) {
      n.SelectionStart = chars(std::min(st.Anchor, st.Caret));
      n.SelectionEnd = chars(std::max(st.Anchor, st.Caret));
    }
  }
  if (w.End.Visible) {
    uint32_t st = enabled(w.End.Enabled) | flag(w.End.Enabled, kA11yFocusable);
    b.add(kA11yWindow, kA11yEnd, a11yRole::PushButton, w.End.Text, l.End, st);
  }
  b.add(kA11yWindow, kA11yFooter, a11yRole::StaticText, w.Footer.Text, l.Footer);

  // The node that has the keyboard: in the open list its highlighted option, in the grid the
  // current cell.
  a11yId focus = 0;
  switch (w.Focus) {
    case focusTarget::Department:
      focus = w.Department.Open && w.Department.Highlighted >= 0
                  ? a11yOptionId(w.Department.Highlighted)
                  : kA11yDepartment;
      break;
    case focusTarget::Description: focus = kA11yDescription; break;
    case focusTarget::Start: focus = kA11yStart; break;
    case focusTarget::Grid: focus = a11yCellId(w.GridCursor.Row, w.GridCursor.Column); break;
    case focusTarget::Log: focus = kA11yLog; break;
    case focusTarget::End: focus = kA11yEnd; break;
    case focusTarget::None: break;
  }
  for (a11yNode& n : b.T.Nodes) {
    if (n.Id != focus) continue;
    n.States |= kA11yFocused;
    b.T.Focus = focus;
  }
  return std::move(b.T);
}

}  // namespace zel
