// The Windows accessibility adapter without a window: the mapping of the tree's roles, states
// and events to UI Automation and MSAA, and the COM objects themselves called in-process over a
// small hand-made tree (as a reader would call them, through oleacc's AccessibleChildren too).
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gui/a11y/win/uia_patterns_win32.h"
#include "gui/a11y/win/adapter_win32.h"
#include "platform/wide_win32.h"

namespace zel {
namespace {

// Fills only what the nodes of the sample have in common; Value, Row, Column, Live and the counts
// are set by the caller afterwards. The default bounds have a positive size on purpose: msaaState
// reports a node with no width or height as invisible.
a11yNode node(a11yId id, a11yId parent, a11yRole role, std::string name, uint32_t states = 0,
              std::vector<a11yId> children = {}) {
  a11yNode n;
  n.Id = id;
  n.Parent = parent;
  n.Role = role;
  n.Name = std::move(name);
  n.States = states;
  n.Children = std::move(children);
  n.Bounds = {10, 10, 100, 20};
  return n;
}

// The window with a drop-down of two options (the second chosen), the start button, a disabled
// end button, the status line and a grid of one row: "Ziel", "DNS" / "Alpha", "OK".
constexpr a11yId kOpt0 = 200, kOpt1 = 201, kHdrZiel = 300, kHdrDns = 301, kRow0 = 310,
                 kRowHdr0 = 311, kCell0 = 312;

// Parent and Children are written by hand and must agree, because hitTest and optionIndex read
// Children while defaultRequest climbs by Parent. Two places in the list matter: the window has to
// be Nodes[0], where hitTest starts, and kCell0 has to stay last, because tests drop it with
// pop_back.
a11yTree sampleTree() {
  a11yTree t;
  auto& v = t.Nodes;
  v.push_back(node(kA11yWindow, 0, a11yRole::Window, "", 0,
                   {kA11yDepartment, kA11yStart, kA11yEnd, kA11yStatus, kA11yGrid}));
  // Replaces the helper's default so that the window encloses its parts; hitTest gives up at once
  // when a point is outside the first node.
  v[0].Bounds = {0, 0, 860, 640};
  v.push_back(node(kA11yDepartment, kA11yWindow, a11yRole::ComboBox, "Fachbereich",
                   kA11yFocusable | kA11yEnabled | kA11yExpandable | kA11yExpanded,
                   {kA11yDepartmentList}));
  // back() is the node just pushed, so such a line has to follow its own push_back directly.
  v.back().Value = "B";
  v.push_back(node(kA11yDepartmentList, kA11yDepartment, a11yRole::List, "", 0, {kOpt0, kOpt1}));
  v.push_back(
      node(kOpt0, kA11yDepartmentList, a11yRole::ListItem, "A", kA11ySelectable | kA11yEnabled));
  v.push_back(node(kOpt1, kA11yDepartmentList, a11yRole::ListItem, "B",
                   kA11ySelectable | kA11ySelected | kA11yEnabled));
  v.push_back(node(kA11yStart, kA11yWindow, a11yRole::PushButton, "Messung starten",
                   kA11yFocusable | kA11yEnabled));
  // Set apart from the default rectangle, which spans y 10 to 30, so that a point at y 210 can
  // only belong to this button.
  v.back().Bounds = {10, 200, 140, 26};
  // Focusable without kA11yEnabled: this is what makes the button count as unavailable and its
  // press be refused.
  v.push_back(node(kA11yEnd, kA11yWindow, a11yRole::PushButton, "Ende", kA11yFocusable));
  v.push_back(node(kA11yStatus, kA11yWindow, a11yRole::Status, "Bereit — Messung starten."));
  v.back().Live = a11yLive::Polite;
  v.push_back(node(kA11yGrid, kA11yWindow, a11yRole::Table, "", 0, {kA11yGridHeaderRow, kRow0}));
  v.back().RowCount = 1;
  v.back().ColumnCount = 2;
  v.push_back(node(kA11yGridHeaderRow, kA11yGrid, a11yRole::Row, "", 0, {kHdrZiel, kHdrDns}));
  // A negative row marks the header row: uiaControlType turns it into a Header instead of a
  // DataItem, and RowCount above leaves it out.
  v.back().Row = -1;
  v.push_back(node(kHdrZiel, kA11yGridHeaderRow, a11yRole::ColumnHeader, "Ziel"));
  v.back().Column = 0;
  v.push_back(node(kHdrDns, kA11yGridHeaderRow, a11yRole::ColumnHeader, "DNS"));
  v.back().Column = 1;
  v.push_back(node(kRow0, kA11yGrid, a11yRole::Row, "", 0, {kRowHdr0, kCell0}));
  v.back().Row = 0;
  v.push_back(node(kRowHdr0, kRow0, a11yRole::RowHeader, "Alpha"));
  v.back().Row = 0;
  v.back().Column = 0;
  v.push_back(node(kCell0, kRow0, a11yRole::Cell, "OK"));
  v.back().Row = 0;
  v.back().Column = 1;
  // The focus is recorded here only; no node carries kA11yFocused. msaaState accepts either sign
  // of focus, while the UIA focus property compares this id.
  t.Focus = kA11yDepartment;
  return t;
}

TEST(A11yWin32Map, RolesAndControlTypes) {
  struct Case {
    a11yRole Role;
    // Matters for a11yRole::Row alone, which appears twice below: -1 gives a header, 0 a data
    // item. For the other roles both mappings ignore it.
    int Row;
    long Uia, Msaa;
  } cases[] = {
      {a11yRole::Window, -1, kUiaPane, ROLE_SYSTEM_CLIENT},
      {a11yRole::StaticText, -1, kUiaText, ROLE_SYSTEM_STATICTEXT},
      {a11yRole::ComboBox, -1, kUiaComboBox, ROLE_SYSTEM_COMBOBOX},
      {a11yRole::ListItem, -1, kUiaListItem, ROLE_SYSTEM_LISTITEM},
      {a11yRole::Entry, -1, kUiaEdit, ROLE_SYSTEM_TEXT},
      {a11yRole::PushButton, -1, kUiaButton, ROLE_SYSTEM_PUSHBUTTON},
      {a11yRole::Status, -1, kUiaStatusBar, ROLE_SYSTEM_STATUSBAR},
      {a11yRole::ProgressBar, -1, kUiaProgressBar, ROLE_SYSTEM_PROGRESSBAR},
      {a11yRole::Table, -1, kUiaTable, ROLE_SYSTEM_TABLE},
      {a11yRole::Row, -1, kUiaHeader, ROLE_SYSTEM_ROW},
      {a11yRole::Row, 0, kUiaDataItem, ROLE_SYSTEM_ROW},
      {a11yRole::ColumnHeader, -1, kUiaHeaderItem, ROLE_SYSTEM_COLUMNHEADER},
      {a11yRole::RowHeader, 0, kUiaHeaderItem, ROLE_SYSTEM_ROWHEADER},
      {a11yRole::Cell, 0, kUiaDataItem, ROLE_SYSTEM_CELL},
      {a11yRole::Log, -1, kUiaEdit, ROLE_SYSTEM_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Role));
    a11yNode n;
    n.Role = c.Role;
    n.Row = c.Row;
    EXPECT_EQ(uiaControlType(n), c.Uia);
    EXPECT_EQ(msaaRole(n), c.Msaa);
  }
}

TEST(A11yWin32Map, States) {
  a11yTree t = sampleTree();
  struct Case {
    const char* Name;
    a11yId Node;
    // Bits that must all be set, and bits of which none may be set. A bit in neither mask is left
    // unchecked, so a case need not list the whole state.
    long Want, Not;
  } cases[] = {
      {"focused drop-down, open", kA11yDepartment,
       STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_EXPANDED,
       STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_UNAVAILABLE},
      {"chosen option", kOpt1, STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED, 0},
      {"other option", kOpt0, STATE_SYSTEM_SELECTABLE, STATE_SYSTEM_SELECTED},
      {"enabled button", kA11yStart, STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_FOCUSED},
      {"disabled button", kA11yEnd, STATE_SYSTEM_UNAVAILABLE, 0},
      {"status: live, never unavailable", kA11yStatus, STATE_SYSTEM_MARQUEED,
       STATE_SYSTEM_UNAVAILABLE},
      {"cell: plain text", kCell0, 0, STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The result of find is dereferenced unchecked, so an id in the table has to exist in
    // sampleTree.
    long s = msaaState(t, *t.find(c.Node));
    // Compared with the whole mask, since a plain truth test would pass with one of several bits.
    // A Want of 0, as for the cell, holds trivially and leaves the work to Not.
    EXPECT_EQ(s & c.Want, c.Want);
    EXPECT_EQ(s & c.Not, 0);
  }
  // A changed copy covers the states that no sample node has. The tree itself stays as it was.
  a11yNode n = *t.find(kA11yDepartment);
  // kA11yExpandable remains set, and expandable without expanded is what msaaState calls
  // collapsed.
  n.States &= ~kA11yExpanded;
  // Zero width and height, the condition for STATE_SYSTEM_INVISIBLE.
  n.Bounds = {};
  n.States |= kA11yReadOnly | kA11yBusy;
  long s = msaaState(t, n);
  EXPECT_TRUE(s & STATE_SYSTEM_COLLAPSED);
  EXPECT_TRUE(s & STATE_SYSTEM_INVISIBLE);
  EXPECT_TRUE(s & STATE_SYSTEM_READONLY);
  EXPECT_TRUE(s & STATE_SYSTEM_BUSY);
}

// An expected entry reads: node, UIA event, UIA property, WinEvent, text. A 0 in an event's place
// means that this interface has nothing to raise, so one entry can serve UI Automation, MSAA or
// both. The order of the entries is compared too.
TEST(A11yWin32Map, Events) {
  const long kChanged = kUiaPropertyChangedEvent;
  struct Case {
    const char* Name;
    a11yEvent In;
    // Whether the system offers UIA notifications. It changes the outcome for announcements only:
    // with them there are two entries, without them one entry that carries the live region's
    // change for both interfaces.
    bool Notifications;
    std::vector<winA11yEvent> Want;
  } cases[] = {
      {"focus",
       {a11yEventKind::FocusMoved, 7, 0, {}},
       true,
       {{7, kUiaFocusChangedEvent, 0, EVENT_OBJECT_FOCUS, {}}}},
      {"name",
       {a11yEventKind::NameChanged, 7, 0, {}},
       true,
       {{7, kChanged, UIA_NamePropertyId, EVENT_OBJECT_NAMECHANGE, {}}}},
      {"value",
       {a11yEventKind::ValueChanged, 7, 0, {}},
       true,
       {{7, kChanged, UIA_ValueValuePropertyId, EVENT_OBJECT_VALUECHANGE, {}}}},
      {"enabled and expanded flip",
       {a11yEventKind::StatesChanged, 7, kA11yEnabled | kA11yExpanded, {}},
       true,
       {{7, kChanged, UIA_IsEnabledPropertyId, 0, {}},
        {7, kChanged, UIA_ExpandCollapseExpandCollapseStatePropertyId, 0, {}},
        {7, 0, 0, EVENT_OBJECT_STATECHANGE, {}}}},
      {"focus and selection states",
       {a11yEventKind::StatesChanged, 7, kA11yFocused | kA11ySelected, {}},
       true,
       {{7, kChanged, UIA_HasKeyboardFocusPropertyId, 0, {}},
        {7, kChanged, UIA_SelectionItemIsSelectedPropertyId, 0, {}},
        {7, 0, 0, EVENT_OBJECT_STATECHANGE, {}}}},
      {"busy only: MSAA alone",
       {a11yEventKind::StatesChanged, 7, kA11yBusy, {}},
       true,
       {{7, 0, 0, EVENT_OBJECT_STATECHANGE, {}}}},
      {"log line appended: the text's change, not the whole log as a value",
       {a11yEventKind::TextAppended, 7, 0, "\nZiel: Portal", 40},
       true,
       {{7, kUiaTextChangedEvent, 0, EVENT_OBJECT_VALUECHANGE, {}}}},
      {"caret",
       {a11yEventKind::CaretMoved, 7, 0, {}},
       true,
       {{7, kUiaTextSelectionChangedEvent, 0, 0, {}}}},
      {"children",
       {a11yEventKind::ChildrenChanged, 7, 0, {}},
       true,
       {{7, kUiaStructureChangedEvent, 0, EVENT_OBJECT_REORDER, {}}}},
      {"bounds",
       {a11yEventKind::BoundsChanged, 7, 0, {}},
       true,
       {{7, kChanged, UIA_BoundingRectanglePropertyId, EVENT_OBJECT_LOCATIONCHANGE, {}}}},
      {"announcement with notifications",
       {a11yEventKind::Announcement, 7, 0, "Messung läuft …"},
       true,
       {{7, kUiaNotificationEvent, 0, 0, "Messung läuft …"},
        {7, 0, 0, kEventObjectLiveRegionChanged, {}}}},
      {"announcement without (Windows 7, 8)",
       {a11yEventKind::Announcement, 7, 0, "Messung läuft …"},
       false,
       {{7, kUiaLiveRegionChangedEvent, 0, kEventObjectLiveRegionChanged, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // An empty tree is enough here. Only ValueChanged looks its node up, and for a node that is
    // not found it adds no text event, so the "value" case expects a single entry.
    EXPECT_EQ(mapA11yEvents(a11yTree{}, {c.In}, c.Notifications), c.Want);
  }
  EXPECT_TRUE(mapA11yEvents(a11yTree{}, {}, true).empty());
  // A text's value change is a change of its text, too; a drop-down's is not.
  a11yTree t = sampleTree();
  // The role decides: a value change on an Entry or a Log yields a second, text-changed entry. The
  // node is not added to the window's Children, because the mapping finds it by id alone.
  a11yNode entry = node(kA11yDescription, kA11yWindow, a11yRole::Entry, "Beschreibung");
  t.Nodes.push_back(entry);
  EXPECT_EQ(
      mapA11yEvents(t, {{a11yEventKind::ValueChanged, kA11yDescription, 0, {}}}, true),
      (std::vector<winA11yEvent>{
          {kA11yDescription, kChanged, UIA_ValueValuePropertyId, EVENT_OBJECT_VALUECHANGE, {}},
          {kA11yDescription, kUiaTextChangedEvent, 0, 0, {}}}));
  // The same event on a combo box stays at the one property change.
  EXPECT_EQ(mapA11yEvents(t, {{a11yEventKind::ValueChanged, kA11yDepartment, 0, {}}}, true).size(),
            1u);
}

// One request object serves all the calls, since defaultRequest resets it first and nothing
// carries over from the call before.
TEST(A11yWin32Map, DefaultActionsAndHitTest) {
  a11yTree t = sampleTree();
  a11yRequest r;
  // ASSERT and not EXPECT: the fields below mean something only if a request was made.
  ASSERT_TRUE(defaultRequest(t, *t.find(kA11yStart), r));
  EXPECT_EQ(r.Node, kA11yStart);
  EXPECT_EQ(r.Action, a11yAction::Press);
  // An option is chosen through its drop-down, by its place in the list.
  ASSERT_TRUE(defaultRequest(t, *t.find(kOpt1), r));
  // The option's Parent is the list and the list's Parent is the drop-down, so the request climbs
  // two levels from kOpt1.
  EXPECT_EQ(r.Node, kA11yDepartment);
  EXPECT_EQ(r.Action, a11yAction::Select);
  // The list's children are {200, 201}, so 201 has index 1, counted from zero.
  EXPECT_EQ(r.Index, 1);
  EXPECT_FALSE(defaultRequest(t, *t.find(kA11yStatus), r));
  EXPECT_FALSE(defaultRequest(t, *t.find(kCell0), r));

  // The button spans x 10 to 150 and y 200 to 226. The point's x also lies within the other parts,
  // but they end at y 30, so y decides.
  EXPECT_EQ(hitTest(t, 20, 210), kA11yStart);  // inside the start button only
  // Inside 0..860 by 0..640, yet left of and above the parts, which begin at 10.
  EXPECT_EQ(hitTest(t, 5, 5), kA11yWindow);    // the window, no part
  // 900 is past the window's right edge at 860; the root itself fails the test, and 0 stands for
  // no node.
  EXPECT_EQ(hitTest(t, 900, 5), 0u);           // outside
}

// A shared state as the adapter makes it, with the requests recorded instead of queued.
struct fixture {
  // Requests in the order they were posted. The tests check the size as well, so an unexpected
  // extra request is noticed.
  std::vector<a11yRequest> Posted;
  a11yShared S = std::make_shared<a11yWinShared>();
  fixture() {
    // The callback keeps a raw pointer to this fixture. The fixture must therefore stay where it
    // is, and objects sharing S must not post after it is gone; the tests release theirs before it
    // leaves scope.
    S->Post = [this](a11yRequest r) { Posted.push_back(std::move(r)); };
    S->Tree = std::make_shared<a11yTree>(sampleTree());
  }
};

// MSAA names the element meant by a VT_I4 variant. CHILDID_SELF (0) is the object asked, another
// number one of its descendants, here given by node id.
VARIANT childId(long id) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// Takes the string over: it is freed here, so a caller must neither free nor read it again. For
// that reason a VARIANT whose bstrVal went through here is simply overwritten and not cleared. A
// null BSTR reads as an empty string.
std::string bstrText(BSTR b) {
  std::string s = b ? narrow(std::wstring_view(b, SysStringLen(b))) : "";
  SysFreeString(b);
  return s;
}

TEST(A11yWin32Msaa, ReadsTheTreeAndPresses) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  fixture f;
  // Comes with one reference, owned by the test and given back at the end.
  IAccessible* root = newMsaaObject(f.S, kA11yWindow);

  // oleacc's own walk over the children, as readers do it.
  long count = 0;
  ASSERT_EQ(root->get_accChildCount(&count), S_OK);
  // The five direct children of the window. Grandchildren such as the options and the grid's rows
  // are not counted. The loop below relies on this number, hence the ASSERT.
  ASSERT_EQ(count, 5);
  std::vector<VARIANT> kids(static_cast<size_t>(count));
  long got = 0;
  ASSERT_EQ(AccessibleChildren(root, 0, count, kids.data(), &got), S_OK);
  ASSERT_EQ(got, 5);
  struct Want {
    std::string Name;
    long Role;
  } want[] = {{"Fachbereich", ROLE_SYSTEM_COMBOBOX},
              {"Messung starten", ROLE_SYSTEM_PUSHBUTTON},
              {"Ende", ROLE_SYSTEM_PUSHBUTTON},
              {"Bereit — Messung starten.", ROLE_SYSTEM_STATUSBAR},
              {"", ROLE_SYSTEM_TABLE}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The children arrive as objects and not as plain ids, so the variant owns a reference to an
    // IDispatch.
    ASSERT_EQ(kids[size_t(i)].vt, VT_DISPATCH);
    IAccessible* child = nullptr;
    // QueryInterface adds a reference of its own, which is why the loop ends with both a Release
    // for child and a VariantClear for the variant.
    ASSERT_EQ(kids[size_t(i)].pdispVal->QueryInterface(__uuidof(IAccessible),
                                                       reinterpret_cast<void**>(&child)),
              S_OK);
    BSTR name = nullptr;
    // The return code is not checked: the grid has no name, and bstrText gives an empty string for
    // a null as well as for an empty BSTR.
    child->get_accName(childId(CHILDID_SELF), &name);
    EXPECT_EQ(bstrText(name), want[i].Name);
    VARIANT role;
    ASSERT_EQ(child->get_accRole(childId(CHILDID_SELF), &role), S_OK);
    EXPECT_EQ(role.lVal, want[i].Role);
    child->Release();
    VariantClear(&kids[size_t(i)]);
  }

  // A child id is a node id: the value of the drop-down, the focus, the chosen option.
  BSTR value = nullptr;
  ASSERT_EQ(root->get_accValue(childId(kA11yDepartment), &value), S_OK);
  EXPECT_EQ(bstrText(value), "B");
  VARIANT focus;
  ASSERT_EQ(root->get_accFocus(&focus), S_OK);
  ASSERT_EQ(focus.vt, VT_DISPATCH);
  // The focused element came as an object, so clearing the variant drops its reference.
  VariantClear(&focus);

  // Pressing: the enabled button posts a press, the disabled one nothing.
  EXPECT_EQ(root->accDoDefaultAction(childId(kA11yStart)), S_OK);
  // Three outcomes are told apart: S_OK for a posted press, E_FAIL for a control that has an
  // action but is disabled, and DISP_E_MEMBERNOTFOUND for a node without a default action.
  EXPECT_EQ(root->accDoDefaultAction(childId(kA11yEnd)), E_FAIL);
  EXPECT_EQ(root->accDoDefaultAction(childId(kA11yStatus)), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(root->accSelect(SELFLAG_TAKESELECTION, childId(kOpt0)), S_OK);
  // Four calls, two requests: the disabled button and the status line left no trace.
  ASSERT_EQ(f.Posted.size(), 2u);
  EXPECT_EQ(f.Posted[0].Node, kA11yStart);
  EXPECT_EQ(f.Posted[0].Action, a11yAction::Press);
  // The call named the option, but the request is addressed to the drop-down, with the option's
  // place as Index.
  EXPECT_EQ(f.Posted[1].Node, kA11yDepartment);
  EXPECT_EQ(f.Posted[1].Action, a11yAction::Select);
  EXPECT_EQ(f.Posted[1].Index, 0);

  // The grid's cell carries its text; its location is its bounds.
  long x, y, w, h;
  // The root answers for the cell although it is three levels down (grid, row, cell), since the
  // child id is looked up in the whole tree.
  ASSERT_EQ(root->accLocation(&x, &y, &w, &h, childId(kCell0)), S_OK);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(w, 100);

  // A node gone from a newer tree, then the whole window gone.
  {
    auto t = std::make_shared<a11yTree>(sampleTree());
    // Removes kCell0, the last node. Its id stays in the row's Children, so the lookup by id is
    // what has to fail.
    t->Nodes.pop_back();
    // A changed tree is built first and only the pointer is swapped under the mutex; the tree in
    // use is never edited in place.
    std::lock_guard<std::mutex> lock(f.S->Mu);
    f.S->Tree = t;
  }
  BSTR gone = nullptr;
  // The root is still valid, but the child id no longer names a node, hence an invalid argument
  // and not a disconnected object.
  EXPECT_EQ(root->get_accName(childId(kCell0), &gone), E_INVALIDARG);
  {
    std::lock_guard<std::mutex> lock(f.S->Mu);
    // The tree is left in place, so the errors below come from this flag alone.
    f.S->Alive = false;
  }
  EXPECT_EQ(root->get_accChildCount(&count), RPC_E_DISCONNECTED);
  EXPECT_EQ(root->accDoDefaultAction(childId(kA11yStart)), RPC_E_DISCONNECTED);
  // The size is still two: the press after the window's end was refused and not merely reported as
  // failed.
  EXPECT_EQ(f.Posted.size(), 2u);
  root->Release();
}

TEST(A11yWin32Uia, FragmentsAndPatterns) {
  fixture f;
  // One node is used through several interfaces in this test. Each successful QueryInterface and
  // each newUiaProvider gives a reference that has to be released once; the pattern interfaces are
  // released on the way, the elements at the end.
  IRawElementProviderSimple* root = newUiaProvider(f.S, kA11yWindow);
  IRawElementProviderFragment* frag = nullptr;
  ASSERT_EQ(
      root->QueryInterface(__uuidof(IRawElementProviderFragment), reinterpret_cast<void**>(&frag)),
      S_OK);

  // First child: the drop-down, a combo box named by its label, expandable.
  IRawElementProviderFragment* first = nullptr;
  ASSERT_EQ(frag->Navigate(NavigateDirection_FirstChild, &first), S_OK);
  ASSERT_NE(first, nullptr);
  IRawElementProviderSimple* combo = nullptr;
  first->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(&combo));
  VARIANT v;
  ASSERT_EQ(combo->GetPropertyValue(UIA_ControlTypePropertyId, &v), S_OK);
  EXPECT_EQ(v.lVal, kUiaComboBox);
  ASSERT_EQ(combo->GetPropertyValue(UIA_NamePropertyId, &v), S_OK);
  EXPECT_EQ(bstrText(v.bstrVal), "Fachbereich");
  ASSERT_EQ(combo->GetPropertyValue(UIA_HasKeyboardFocusPropertyId, &v), S_OK);
  // Follows from the tree's Focus, which sampleTree sets to the drop-down.
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
  IUnknown* pattern = nullptr;
  ASSERT_EQ(combo->GetPatternProvider(UIA_ExpandCollapsePatternId, &pattern), S_OK);
  ASSERT_NE(pattern, nullptr);
  IExpandCollapseProvider* ec = nullptr;
  ASSERT_EQ(
      pattern->QueryInterface(__uuidof(IExpandCollapseProvider), reinterpret_cast<void**>(&ec)),
      S_OK);
  // Starts at a value that is no valid state, so a call that leaves it untouched fails the
  // comparison.
  int state = -1;
  ec->get_ExpandCollapseState(&state);
  EXPECT_EQ(state, kUiaExpanded);
  // Only posts a request. The tree does not change, and the request is checked further down,
  // together with the one from Invoke.
  ec->Collapse();
  ec->Release();
  pattern->Release();
  ASSERT_EQ(combo->GetPatternProvider(UIA_InvokePatternId, &pattern), S_OK);
  // An unsupported pattern is no error: the call returns S_OK with a null pointer. The variable
  // still held the released pattern before the call, so this also shows that the provider cleared
  // it.
  EXPECT_EQ(pattern, nullptr);  // a combo box is not a button

  // The next sibling is the start button; Invoke posts a press.
  IRawElementProviderFragment* next = nullptr;
  ASSERT_EQ(first->Navigate(NavigateDirection_NextSibling, &next), S_OK);
  IRawElementProviderSimple* start = nullptr;
  next->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(&start));
  ASSERT_EQ(start->GetPatternProvider(UIA_InvokePatternId, &pattern), S_OK);
  ASSERT_NE(pattern, nullptr);
  IInvokeProvider* invoke = nullptr;
  pattern->QueryInterface(__uuidof(IInvokeProvider), reinterpret_cast<void**>(&invoke));
  EXPECT_EQ(invoke->Invoke(), S_OK);
  invoke->Release();
  pattern->Release();
  // Collapse and Invoke went through different objects but the same shared state, so both requests
  // are in one list, in the order of the calls.
  ASSERT_EQ(f.Posted.size(), 2u);
  EXPECT_EQ(f.Posted[0].Action, a11yAction::Collapse);
  EXPECT_EQ(f.Posted[1].Action, a11yAction::Press);

  // The grid: one data row of two columns; the cell's headers are "DNS" and "Alpha".
  IRawElementProviderSimple* grid = newUiaProvider(f.S, kA11yGrid);
  ASSERT_EQ(grid->GetPatternProvider(UIA_GridPatternId, &pattern), S_OK);
  IGridProvider* gp = nullptr;
  pattern->QueryInterface(__uuidof(IGridProvider), reinterpret_cast<void**>(&gp));
  int rows = 0, cols = 0;
  gp->get_RowCount(&rows);
  gp->get_ColumnCount(&cols);
  // The header row does not count as a row, so the indices of GetItem start with the first data
  // row.
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(cols, 2);
  IRawElementProviderSimple* cell = nullptr;
  // Row 0, column 1 is kCell0; column 0 of that row is the row header "Alpha".
  ASSERT_EQ(gp->GetItem(0, 1, &cell), S_OK);
  ASSERT_EQ(cell->GetPropertyValue(UIA_NamePropertyId, &v), S_OK);
  EXPECT_EQ(bstrText(v.bstrVal), "OK");
  IRawElementProviderSimple* none = nullptr;
  // With one row, index 3 is out of range: an error, and the out pointer stays null so that there
  // is nothing to release.
  EXPECT_EQ(gp->GetItem(3, 1, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  gp->Release();
  pattern->Release();
  // A second object for the node that GetItem returned as cell; each has its own reference count.
  IRawElementProviderSimple* c0 = newUiaProvider(f.S, kCell0);
  ASSERT_EQ(c0->GetPatternProvider(UIA_TableItemPatternId, &pattern), S_OK);
  ITableItemProvider* ti = nullptr;
  pattern->QueryInterface(__uuidof(ITableItemProvider), reinterpret_cast<void**>(&ti));
  for (bool columns : {true, false}) {
    SAFEARRAY* a = nullptr;
    ASSERT_EQ(columns ? ti->GetColumnHeaderItems(&a) : ti->GetRowHeaderItems(&a), S_OK);
    // An empty range to start with: if the bounds were not filled in, hi - lo would be -1 and the
    // check below would fail.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    // Both bounds are inclusive, so a difference of 0 means exactly one element.
    ASSERT_EQ(hi - lo, 0);
    IUnknown* u = nullptr;
    // SafeArrayGetElement adds a reference to the interface it hands out. It is released
    // separately, and SafeArrayDestroy drops the one held by the array.
    SafeArrayGetElement(a, &lo, &u);
    IRawElementProviderSimple* hp = nullptr;
    u->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(&hp));
    hp->GetPropertyValue(UIA_NamePropertyId, &v);
    EXPECT_EQ(bstrText(v.bstrVal), columns ? "DNS" : "Alpha");
    hp->Release();
    u->Release();
    SafeArrayDestroy(a);
  }
  ti->Release();
  pattern->Release();

  // A cell gone from a newer tree is no longer available.
  {
    auto t = std::make_shared<a11yTree>(sampleTree());
    t->Nodes.pop_back();
    std::lock_guard<std::mutex> lock(f.S->Mu);
    f.S->Tree = t;
  }
  // The object itself lives on as long as it is referenced; what it reports is that its node can
  // no longer be found in the current tree.
  EXPECT_EQ(c0->GetPropertyValue(UIA_NamePropertyId, &v), kUiaElementNotAvailable);

  // The list is spelled out as IUnknown* because the pointers have different interface types and
  // would not be deduced to one.
  for (IUnknown* u :
       std::initializer_list<IUnknown*>{c0, cell, grid, start, next, combo, first, frag, root}) {
    u->Release();
  }
}

// Dir +1 asks for the next boundary, 0 for the start of the unit around Pos, and -1 for the
// boundary before. Words start at 0, 5, 7, 10, 15 and 18, so blanks and line breaks belong to the
// word before them: from 16, between two blanks, the next start is 18. Units without a boundary of
// their own are served by a neighbouring one. Position 99 is first limited to the length 23, and
// one character back gives 22.
TEST(A11yWin32Text, Boundaries) {
  const std::wstring t = L"Ziel A ok\nZiel B  fehl\n";  // lines start at 0, 10, 23 (the end)
  struct Case {
    const char* Name;
    int Pos, Unit, Dir, Want;
  } cases[] = {
      {"next character", 3, kUnitCharacter, +1, 4},
      {"next word", 0, kUnitWord, +1, 5},
      {"next word across a line break", 7, kUnitWord, +1, 10},
      {"word start", 8, kUnitWord, 0, 7},
      {"previous word from a word's start", 5, kUnitWord, -1, 0},
      {"two blanks: the word after them", 16, kUnitWord, +1, 18},
      {"next line", 2, kUnitLine, +1, 10},
      {"line start", 14, kUnitLine, 0, 10},
      {"previous line from a line's start", 10, kUnitLine, -1, 0},
      {"last line ends at the end", 12, kUnitLine, +1, 23},
      {"paragraph as line", 12, kUnitParagraph, 0, 10},
      {"format as word", 8, kUnitFormat, 0, 7},
      {"page as document", 12, kUnitPage, 0, 0},
      {"document end", 3, kUnitDocument, +1, 23},
      {"clamped past the end", 99, kUnitCharacter, -1, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(textBoundary(t, c.Pos, c.Unit, c.Dir), c.Want);
  }
  // In an empty text the start and the end are both 0, so a step forward stays there.
  EXPECT_EQ(textBoundary(L"", 0, kUnitLine, +1), 0);
}

// Lines are joined by line breaks, with none after the last. An empty last line therefore gives a
// text that ends with a break, as the log test expects.
logPart logOf(std::initializer_list<const char*> lines) {
  auto store = std::make_shared<logStore>();
  for (const char* l : lines) appendLogLine(*store, l);
  return logNow(store);
}

// -1 asks for the text without a length limit. The string is freed by bstrText.
std::string rangeText(ITextRangeProvider* r) {
  BSTR b = nullptr;
  EXPECT_EQ(r->GetText(-1, &b), S_OK);
  return bstrText(b);
}

TEST(A11yWin32Text, LogReadLineByLine) {
  fixture f;
  {
    auto t = std::make_shared<a11yTree>(sampleTree());
    // The log's text is held in Log, not in Value, so the Text pattern has to read it from there.
    a11yNode log = node(kA11yLog, kA11yWindow, a11yRole::Log, "", kA11yReadOnly | kA11yMultiLine);
    log.Log = logOf({"Lade Messziele vom Portal …", "", "Ziel: Portal", ""});
    // Placed last, because the later step of this test replaces the log's text through
    // Nodes.back().
    t->Nodes.push_back(log);
    t->Nodes[0].Children.push_back(kA11yLog);
    f.S->Tree = t;
  }
  IRawElementProviderSimple* p = newUiaProvider(f.S, kA11yLog);
  IUnknown* u = nullptr;
  ASSERT_EQ(p->GetPatternProvider(UIA_TextPatternId, &u), S_OK);
  ASSERT_NE(u, nullptr);
  ITextProvider* text = nullptr;
  ASSERT_EQ(u->QueryInterface(__uuidof(ITextProvider), reinterpret_cast<void**>(&text)), S_OK);
  ITextRangeProvider* r = nullptr;
  ASSERT_EQ(text->get_DocumentRange(&r), S_OK);
  EXPECT_EQ(rangeText(r), "Lade Messziele vom Portal …\n\nZiel: Portal\n");

  // A reader's "next line": collapse to the start, take the line, move on by one line.
  int moved = 0;
  // The range is moved against itself: its end goes to its own start, leaving an empty range at 0.
  r->MoveEndpointByRange(kEndpointEnd, r, kEndpointStart);
  // An empty range grows to the line around it, including the line's break.
  ASSERT_EQ(r->ExpandToEnclosingUnit(kUnitLine), S_OK);
  EXPECT_EQ(rangeText(r), "Lade Messziele vom Portal …\n");
  ASSERT_EQ(r->Move(kUnitLine, 1, &moved), S_OK);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(rangeText(r), "\n");  // the blank separator line
  r->Move(kUnitLine, 1, &moved);
  EXPECT_EQ(rangeText(r), "Ziel: Portal\n");
  r->Move(kUnitLine, 1, &moved);
  // The text ends with a line break, and the empty place behind it is not offered as another line.
  // The range stays on "Ziel: Portal".
  EXPECT_EQ(moved, 0);  // the last line: nothing after it
  r->Move(kUnitLine, -2, &moved);
  // The count is signed: two lines back from the third line is the first, with the blank line
  // counted as one.
  EXPECT_EQ(moved, -2);
  EXPECT_EQ(rangeText(r), "Lade Messziele vom Portal …\n");
  // Word by word inside the first line.
  r->Move(kUnitWord, 1, &moved);
  // Moving by a smaller unit also shrinks the range from a line to one word, with the blank after
  // it. "Lade " takes five characters, so the range is now 5 to 15.
  EXPECT_EQ(rangeText(r), "Messziele ");

  // The text grows (a new log line): the document range reaches the new end; a shorter text
  // clamps a range that reached past it.
  {
    auto t = std::make_shared<a11yTree>(*f.S->Tree);
    // Four characters, shorter than the range's start at 5.
    t->Nodes.back().Log = logOf({"kurz"});
    std::lock_guard<std::mutex> lock(f.S->Mu);
    f.S->Tree = t;
  }
  // Both ends are limited to 4, which leaves an empty range and not an error.
  EXPECT_EQ(rangeText(r), "");
  r->Release();
  text->Release();
  u->Release();
  p->Release();
}

}  // namespace
}  // namespace zel
