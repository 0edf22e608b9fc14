// The window as assistive technology sees it: a retained tree of its parts (role, name, value,
// states, bounds), built from the window's records after each frame, and the events that turn
// one tree into the next. No platform code and no toolkit calls here: the adapters
// (a11y/adapter.h) serve a snapshot of this tree to the platform's accessibility API, and hand
// the readers' requests back as a11yRequests, which run on the UI thread like any other change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/drawn_rect.h"
#include "gui/widgets/log_text.h"

namespace zel {

struct mainWindow;

// Stable across frames: the fixed parts have fixed ids, list options and grid cells ids
// computed from their place (a11yOptionId, a11yCellId).
using a11yId = uint32_t;

enum class a11yRole {
  Window,        // the root
  Image,         // the logo
  StaticText,    // header lines, footer, the grid's placeholder and legend
  Separator,
  Form,          // the two form rows
  Label,         // a form row's label ("Fachbereich", "Beschreibung")
  ComboBox,      // the department drop-down
  List,          // its option list (children: ListItem)
  ListItem,
  Entry,         // the description: editable, multi-line
  PushButton,
  Status,        // the status line: a live region
  ProgressBar,   // indefinite
  Table,         // the result grid (children: Row)
  Row,           // the grid's header row and one per target
  ColumnHeader,  // "Ziel" … "Down"
  RowHeader,     // a row's full target label
  Cell,          // a verdict cell
  Log,           // the log: read-only multi-line text
};

// States, as bits of a11yNode::States.
enum a11yState : uint32_t {
  kA11yFocusable = 1u << 0,
  kA11yFocused = 1u << 1,
  kA11yEnabled = 1u << 2,
  kA11yExpandable = 1u << 3,
  kA11yExpanded = 1u << 4,
  kA11ySelectable = 1u << 5,
  kA11ySelected = 1u << 6,
  kA11yReadOnly = 1u << 7,
  kA11yBusy = 1u << 8,
  kA11yMultiLine = 1u << 9,
  kA11yEditable = 1u << 10,
  kA11yOffscreen = 1u << 11,  // in the tree but scrolled out of its container's view
};

enum class a11yLive { Off, Polite };

// A rectangle in screen pixels, as drawn.
using a11yRect = drawnRect;

struct a11yNode {
  a11yId Id = 0;
  a11yId Parent = 0;  // 0 for the root
  std::vector<a11yId> Children;
  a11yRole Role = a11yRole::StaticText;
  std::string Name;         // UTF-8; a row label's or a cell's full text, never cut with "…"
  std::string Description;  // e.g. an entry's placeholder
  std::string Value;        // the entry's text, the combo box's selected option
  logPart Log;              // the log's text, shared with the window (a11yTextOf reads it)
  uint32_t States = 0;
  a11yLive Live = a11yLive::Off;
  // What a reader should say for a live region when this changes (announced politely); may
  // change less often than Name (the countdown is announced only at a few points).
  std::string LiveText;
  a11yRect Bounds;
  // Text positions in characters (code points) of Value; -1 where there is no caret.
  int Caret = -1;
  int SelectionStart = -1, SelectionEnd = -1;
  // Tables: RowCount/ColumnCount on the Table (data rows, without the header row); Row and
  // Column on the rows, headers and cells (the header row is row -1, data rows count from 0,
  // the row header is column 0).
  int RowCount = 0, ColumnCount = 0;
  int Row = -1, Column = -1;
  bool operator==(const a11yNode&) const = default;
};

// One whole tree; immutable once published. Nodes[0] is the window, every parent comes
// before its children, children in reading order.
struct a11yTree {
  std::vector<a11yNode> Nodes;
  a11yId Focus = 0;  // the node that has the keyboard (0: none)
  const a11yNode* find(a11yId id) const;
};
using a11ySnapshot = std::shared_ptr<const a11yTree>;

// The fixed parts' ids.
enum : a11yId {
  kA11yWindow = 1,
  kA11yLogo,
  kA11yOrg,
  kA11yProduct,
  kA11yCredit,
  kA11ySeparator,
  kA11yStatus,
  kA11yForm,
  kA11yDepartmentLabel,
  kA11yDepartment,
  kA11yDepartmentList,
  kA11yDescriptionLabel,
  kA11yDescription,
  kA11yStart,
  kA11yProgress,
  kA11yGridPlaceholder,
  kA11yGrid,
  kA11yGridHeaderRow,
  kA11yGridLegend,
  kA11yLog,
  kA11yEnd,
  kA11yFooter,
};
a11yId a11yOptionId(int option);
// row -1 is the header row; column 0 the row header (or "Ziel"), 1..7 the verdict cells.
a11yId a11yCellId(int row, int column);
a11yId a11yRowId(int row);

// Where the drawing put each part in this frame, in screen pixels (the window's client
// origin added). Filled by the drawing code; an empty rectangle for what was not drawn.
struct a11yLayout {
  a11yRect Window, Logo, Org, Product, Credit, Separator, Status, DepartmentLabel, Department,
      DepartmentList, DescriptionLabel, Description, Start, Progress, GridPlaceholder, Grid,
      GridLegend, Log, End, Footer;
  std::vector<a11yRect> Options;  // the open list's options
  // Per grid row (header row first), the eight cells as drawn; empty when scrolled out.
  std::vector<std::vector<a11yRect>> GridCells;
};

// The tree of the window as it stands (UI thread).
a11yTree buildA11yTree(const mainWindow& w, const a11yLayout& layout);

enum class a11yEventKind {
  FocusMoved,       // Node got the keyboard
  NameChanged,
  ValueChanged,
  StatesChanged,    // Changed holds the state bits that flipped
  BoundsChanged,
  ChildrenChanged,  // Node's list of children changed (rows added, list opened)
  Announcement,     // Text to be said politely (a live region's LiveText changed)
  CaretMoved,       // an entry's caret or selection moved while its text stayed
  TextAppended,     // the log grew: Text was added at its end, code point Offset
};

struct a11yEvent {
  a11yEventKind Kind = a11yEventKind::NameChanged;
  a11yId Node = 0;
  uint32_t Changed = 0;
  std::string Text;
  size_t Offset = 0;
  bool operator==(const a11yEvent&) const = default;
};

// The text a reader reads of a node that has one of its own: the log's (copied from its
// store), an entry's, a combo box's value.
std::string a11yTextOf(const a11yNode& n);
// Its length in code points; for the log without reading its text.
size_t a11yTextLength(const a11yNode& n);

// The events that lead from `before` to `after`, in tree order: children changes first, then
// per node name, value, states, bounds; focus last but one, announcements last. An empty
// `before` (first frame) gives no events but a focus event. The log's growth is told as the
// text appended, which costs what was appended, not the whole log.
std::vector<a11yEvent> diffA11yTrees(const a11yTree& before, const a11yTree& after);

// What a reader asks of a node. Queued to the UI thread (a11yPost) and applied there as the
// same change a key or a click would make.
enum class a11yAction {
  Press,           // buttons: as Enter; the combo box: opens or closes the list
  Focus,           // give the node the keyboard (where it can take it)
  Expand,          // open the department list
  Collapse,        // close it
  Select,          // choose the option Index of the department list
  SetText,         // the description: replace its text with Text, by the rules of typing
  ScrollIntoView,  // scroll the log or the grid so the node is in view
};

struct a11yRequest {
  a11yId Node = 0;
  a11yAction Action = a11yAction::Press;
  int Index = -1;
  std::string Text;
};

// Applies a request on the UI thread; false when the node cannot do it now (hidden, disabled,
// unknown), and then nothing changed.
bool applyA11yRequest(mainWindow& w, const a11yRequest& r);

}  // namespace zel
