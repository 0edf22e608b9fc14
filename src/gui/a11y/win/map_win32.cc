// The window's tree in the words of UI Automation and MSAA: control types, roles, states, and
// the events a change raises. Pure functions over the tree, so a unit test can check them
// without a window or a reader.
#include <algorithm>
#include <string>

#include "gui/a11y/win/adapter_win32.h"
#include "platform/wide_win32.h"

namespace zel {

long uiaControlType(const a11yNode& n) {
  switch (n.Role) {
    // The root sits inside the window's own element (the frame, title and system menu come
    // from the window's host provider), so it is the client area's pane.
    case a11yRole::Window:
      return kUiaPane;
    case a11yRole::Image:
      return kUiaImage;
    case a11yRole::StaticText:
      return kUiaText;
    case a11yRole::Separator:
      return kUiaSeparator;
    case a11yRole::Form:
      return kUiaGroup;
    case a11yRole::Label:
      return kUiaText;
    case a11yRole::ComboBox:
      return kUiaComboBox;
    case a11yRole::List:
      return kUiaList;
    case a11yRole::ListItem:
      return kUiaListItem;
    case a11yRole::Entry:
      return kUiaEdit;
    case a11yRole::PushButton:
      return kUiaButton;
    case a11yRole::Status:
      return kUiaStatusBar;
    case a11yRole::ProgressBar:
      return kUiaProgressBar;
    case a11yRole::Table:
      return kUiaTable;
    // The header row is the table's Header; a target's row is a data item whose children are
    // its row header and cells.
    case a11yRole::Row:
      return n.Row < 0 ? kUiaHeader : kUiaDataItem;
    case a11yRole::ColumnHeader:
      return kUiaHeaderItem;
    case a11yRole::RowHeader:
      return kUiaHeaderItem;
    case a11yRole::Cell:
      return kUiaDataItem;
    // Read-only multi-line text: an edit control whose Value pattern is read-only, as Windows'
    // own read-only edit controls are exposed.
    case a11yRole::Log:
      return kUiaEdit;
  }
  return kUiaText;
}

long msaaRole(const a11yNode& n) {
  switch (n.Role) {
    case a11yRole::Window:
      return ROLE_SYSTEM_CLIENT;
    case a11yRole::Image:
      return ROLE_SYSTEM_GRAPHIC;
    case a11yRole::StaticText:
      return ROLE_SYSTEM_STATICTEXT;
    case a11yRole::Separator:
      return ROLE_SYSTEM_SEPARATOR;
    case a11yRole::Form:
      return ROLE_SYSTEM_GROUPING;
    case a11yRole::Label:
      return ROLE_SYSTEM_STATICTEXT;
    case a11yRole::ComboBox:
      return ROLE_SYSTEM_COMBOBOX;
    case a11yRole::List:
      return ROLE_SYSTEM_LIST;
    case a11yRole::ListItem:
      return ROLE_SYSTEM_LISTITEM;
    case a11yRole::Entry:
      return ROLE_SYSTEM_TEXT;
    case a11yRole::PushButton:
      return ROLE_SYSTEM_PUSHBUTTON;
    case a11yRole::Status:
      return ROLE_SYSTEM_STATUSBAR;
    case a11yRole::ProgressBar:
      return ROLE_SYSTEM_PROGRESSBAR;
    case a11yRole::Table:
      return ROLE_SYSTEM_TABLE;
    case a11yRole::Row:
      return ROLE_SYSTEM_ROW;
    case a11yRole::ColumnHeader:
      return ROLE_SYSTEM_COLUMNHEADER;
    case a11yRole::RowHeader:
      return ROLE_SYSTEM_ROWHEADER;
    case a11yRole::Cell:
      return ROLE_SYSTEM_CELL;
    case a11yRole::Log:
      return ROLE_SYSTEM_TEXT;
  }
  return ROLE_SYSTEM_STATICTEXT;
}

long msaaState(const a11yTree& tree, const a11yNode& n) {
  const uint32_t s = n.States;
  long out = 0;
  if (s & kA11yFocusable) out |= STATE_SYSTEM_FOCUSABLE;
  if ((s & kA11yFocused) || (tree.Focus != 0 && tree.Focus == n.Id)) out |= STATE_SYSTEM_FOCUSED;
  // Only what can be used has an enabled state at all; text and images are not "unavailable".
  const bool operable = (s & (kA11yFocusable | kA11ySelectable | kA11yEditable)) ||
                        n.Role == a11yRole::PushButton || n.Role == a11yRole::ComboBox;
  if (operable && !(s & kA11yEnabled)) out |= STATE_SYSTEM_UNAVAILABLE;
  if (s & kA11yExpanded) {
    out |= STATE_SYSTEM_EXPANDED;
  } else if (s & kA11yExpandable) {
    out |= STATE_SYSTEM_COLLAPSED;
  }
  if (s & kA11ySelectable) out |= STATE_SYSTEM_SELECTABLE;
  if (s & kA11ySelected) out |= STATE_SYSTEM_SELECTED;
  if (s & kA11yReadOnly) out |= STATE_SYSTEM_READONLY;
  if (s & kA11yBusy) out |= STATE_SYSTEM_BUSY;
  if (s & kA11yOffscreen) out |= STATE_SYSTEM_OFFSCREEN;
  if (n.Bounds.W <= 0 || n.Bounds.H <= 0) out |= STATE_SYSTEM_INVISIBLE;
  // The status line is a live region: MSAA's only word for "changes by itself".
  if (n.Live != a11yLive::Off) out |= STATE_SYSTEM_MARQUEED;
  return out;
}

int optionIndex(const a11yTree& tree, const a11yNode& n) {
  if (n.Role != a11yRole::ListItem) return -1;
  const a11yNode* list = tree.find(n.Parent);
  if (!list) return -1;
  auto it = std::find(list->Children.begin(), list->Children.end(), n.Id);
  return it == list->Children.end() ? -1 : int(it - list->Children.begin());
}

bool defaultRequest(const a11yTree& tree, const a11yNode& n, a11yRequest& out) {
  out = a11yRequest{};
  out.Node = n.Id;
  switch (n.Role) {
    case a11yRole::PushButton:
    case a11yRole::ComboBox:
      out.Action = a11yAction::Press;
      return true;
    case a11yRole::ListItem: {
      // The option's list belongs to the drop-down: choosing is a request to the drop-down.
      out.Action = a11yAction::Select;
      out.Index = optionIndex(tree, n);
      const a11yNode* list = tree.find(n.Parent);
      if (list && list->Parent) out.Node = list->Parent;
      return out.Index >= 0;
    }
    default:
      return false;
  }
}

a11yId hitTest(const a11yTree& tree, double x, double y) {
  auto inside = [&](const a11yRect& r) {
    return r.W > 0 && r.H > 0 && x >= r.X && y >= r.Y && x < r.X + r.W && y < r.Y + r.H;
  };
  const a11yNode* at = tree.Nodes.empty() ? nullptr : &tree.Nodes[0];
  if (!at || !inside(at->Bounds)) return 0;
  // Down the tree, the last child that holds the point (drawn last, so on top).
  for (;;) {
    const a11yNode* next = nullptr;
    for (auto it = at->Children.rbegin(); it != at->Children.rend() && !next; ++it) {
      const a11yNode* c = tree.find(*it);
      if (c && inside(c->Bounds)) next = c;
    }
    if (!next) return at->Id;
    at = next;
  }
}

VARIANT uiaPropertyValue(const a11yTree& t, const a11yNode& n, long prop) {
  VARIANT v;
  VariantInit(&v);
  auto boolean = [&](bool b) {
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  };
  auto string = [&](const std::string& s) {
    v.vt = VT_BSTR;
    v.bstrVal = toBstr(s);
  };
  auto number = [&](long i) {
    v.vt = VT_I4;
    v.lVal = i;
  };
  switch (prop) {
    case UIA_ControlTypePropertyId:
      number(uiaControlType(n));
      break;
    case UIA_NamePropertyId:
      string(n.Name);
      break;
    case UIA_HelpTextPropertyId:
      if (!n.Description.empty()) string(n.Description);
      break;
    case UIA_IsEnabledPropertyId:
      boolean(!(msaaState(t, n) & STATE_SYSTEM_UNAVAILABLE));
      break;
    case UIA_HasKeyboardFocusPropertyId:
      boolean(t.Focus == n.Id);
      break;
    case UIA_IsKeyboardFocusablePropertyId:
      boolean(n.States & kA11yFocusable);
      break;
    case UIA_IsOffscreenPropertyId:
      // The root is where its window is; the window's own provider says.
      if (n.Id != kA11yWindow) {
        boolean(msaaState(t, n) & (STATE_SYSTEM_OFFSCREEN | STATE_SYSTEM_INVISIBLE));
      }
      break;
    case UIA_IsContentElementPropertyId:
      boolean(n.Role != a11yRole::Separator);
      break;
    case UIA_IsControlElementPropertyId:
      boolean(true);
      break;
    case UIA_IsPasswordPropertyId:
      boolean(false);
      break;
    // LiveSetting: Off 0, Polite 1.
    case UIA_LiveSettingPropertyId:
      number(n.Live == a11yLive::Polite ? 1 : 0);
      break;
    case UIA_AutomationIdPropertyId:
      if (n.Id != kA11yWindow) string("a11y." + std::to_string(n.Id));
      break;
    case UIA_ValueValuePropertyId:
      string(a11yTextOf(n));
      break;
    case UIA_ExpandCollapseExpandCollapseStatePropertyId:
      number((n.States & kA11yExpanded) ? 1 : 0);
      break;
    case UIA_SelectionItemIsSelectedPropertyId:
      boolean(n.States & kA11ySelected);
      break;
    default:
      break;  // the bounding rectangle: read anew through the fragment
  }
  return v;
}

namespace {

// UIA property ids (UIAutomationClient.h).
constexpr long kNameProp = UIA_NamePropertyId, kValueProp = UIA_ValueValuePropertyId,
               kEnabledProp = UIA_IsEnabledPropertyId, kFocusProp = UIA_HasKeyboardFocusPropertyId,
               kExpandProp = UIA_ExpandCollapseExpandCollapseStatePropertyId,
               kSelectedProp = UIA_SelectionItemIsSelectedPropertyId,
               kOffscreenProp = UIA_IsOffscreenPropertyId,
               kBoundsProp = UIA_BoundingRectanglePropertyId;

winA11yEvent prop(a11yId node, long property, DWORD winEvent = 0) {
  return {node, kUiaPropertyChangedEvent, property, winEvent, {}};
}

}  // namespace

std::vector<winA11yEvent> mapA11yEvents(const a11yTree& after, const std::vector<a11yEvent>& events,
                                        bool notifications) {
  std::vector<winA11yEvent> out;
  for (const a11yEvent& e : events) {
    switch (e.Kind) {
      case a11yEventKind::FocusMoved:
        out.push_back({e.Node, kUiaFocusChangedEvent, 0, EVENT_OBJECT_FOCUS, {}});
        break;
      case a11yEventKind::NameChanged:
        out.push_back(prop(e.Node, kNameProp, EVENT_OBJECT_NAMECHANGE));
        break;
      case a11yEventKind::ValueChanged: {
        out.push_back(prop(e.Node, kValueProp, EVENT_OBJECT_VALUECHANGE));
        // Text the Text pattern serves: its readers follow the text's own change event.
        const a11yNode* n = after.find(e.Node);
        if (n && (n->Role == a11yRole::Entry || n->Role == a11yRole::Log)) {
          out.push_back({e.Node, kUiaTextChangedEvent, 0, 0, {}});
        }
        break;
      }
      case a11yEventKind::TextAppended:
        // Readers of the log follow the Text pattern's change event and ask for the new end
        // themselves; the Value property's change would carry the whole log twice.
        out.push_back({e.Node, kUiaTextChangedEvent, 0, EVENT_OBJECT_VALUECHANGE, {}});
        break;
      case a11yEventKind::StatesChanged: {
        // One UIA property per state that has one; MSAA has one event for all of them.
        if (e.Changed & kA11yEnabled) out.push_back(prop(e.Node, kEnabledProp));
        if (e.Changed & kA11yFocused) out.push_back(prop(e.Node, kFocusProp));
        if (e.Changed & kA11yExpanded) out.push_back(prop(e.Node, kExpandProp));
        if (e.Changed & kA11ySelected) out.push_back(prop(e.Node, kSelectedProp));
        if (e.Changed & kA11yOffscreen) out.push_back(prop(e.Node, kOffscreenProp));
        out.push_back({e.Node, 0, 0, EVENT_OBJECT_STATECHANGE, {}});
        break;
      }
      case a11yEventKind::BoundsChanged:
        out.push_back(prop(e.Node, kBoundsProp, EVENT_OBJECT_LOCATIONCHANGE));
        break;
      case a11yEventKind::ChildrenChanged:
        out.push_back({e.Node, kUiaStructureChangedEvent, 0, EVENT_OBJECT_REORDER, {}});
        break;
      case a11yEventKind::CaretMoved:
        // MSAA follows a caret through the system caret (OBJID_CARET), which the window, drawing
        // its own, does not have; UI Automation's readers ask the Text pattern anew.
        out.push_back({e.Node, kUiaTextSelectionChangedEvent, 0, 0, {}});
        break;
      case a11yEventKind::Announcement:
        // Narrator and other UI Automation readers speak a notification as it is raised; where
        // the system has none (before Windows 10 1709), the live region's change makes them
        // read the status line again. MSAA readers only know the live region's WinEvent.
        if (notifications) {
          out.push_back({e.Node, kUiaNotificationEvent, 0, 0, e.Text});
          out.push_back({e.Node, 0, 0, kEventObjectLiveRegionChanged, {}});
        } else {
          out.push_back({e.Node, kUiaLiveRegionChangedEvent, 0, kEventObjectLiveRegionChanged, {}});
        }
        break;
    }
  }
  return out;
}

BSTR toBstr(const std::string& utf8) {
  std::wstring w = widen(utf8);
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

}  // namespace zel
