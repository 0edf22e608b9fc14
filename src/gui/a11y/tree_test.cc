/*
 * Puts a window into a known state and checks the accessibility tree built from it: roles, names,
 * state bits, focus, field values, grid coordinates and live-region text. Each test makes its
 * window with testWindow, in some tests changes it by key presses or direct edits of its records,
 * and then takes a tree with testTree. A tree is a value that does not follow the window, so a
 * check after a further key needs a newly built one. The table-driven test runs two shared helpers
 * on each tree: one for the rules a tree must keep whatever the state, one for the nodes that
 * state is about.
 */
#include "gui/a11y/tree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>

#include "gui/a11y/fixture_test.h"
#include "gui/widgets/countdown.h"
#include "gui/widgets/keyboard.h"

namespace zel {
namespace {

// What one node must be in a state; `Absent` when it must not be in the tree.
struct want {
  a11yId Id;
  a11yRole Role;
  const char* Name;  // nullptr: any
  // Bits that must all be set, and bits that must all be clear. A bit named in neither is not
  // checked, so the default 0 demands nothing.
  uint32_t Has = 0, HasNot = 0;
  // When true, Role, Has and HasNot are not looked at; the table still writes them because the
  // fields are filled by position.
  bool Absent = false;
};

void expectNodes(const a11yTree& t, const std::vector<want>& wants) {
  for (const want& w : wants) {
    const a11yNode* n = t.find(w.Id);
    SCOPED_TRACE(testing::Message() << "node " << w.Id << " " << (w.Name ? w.Name : ""));
    if (w.Absent) {
      EXPECT_EQ(n, nullptr);
      continue;
    }
    // The checks below read through n, so a missing node ends the helper here and the wants after
    // it are not looked at.
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Role, w.Role);
    if (w.Name) {
      EXPECT_EQ(n->Name, w.Name);
    }
    // Comparing with the whole mask demands every bit, not just one of them. With focusable (1)
    // and enabled (4) wanted, Has is 5, and a node that is only focusable gives 1 and fails.
    EXPECT_EQ(n->States & w.Has, w.Has) << std::hex << n->States;
    EXPECT_EQ(n->States & w.HasNot, 0u) << std::hex << n->States;
  }
}

// Every tree: ids unique, the root first, each parent before its children and listing them,
// and the focus on a focusable node marked focused.
void expectWellFormed(const a11yTree& t) {
  // Must stop here on an empty tree, because the next line reads Nodes[0].
  ASSERT_FALSE(t.Nodes.empty());
  EXPECT_EQ(t.Nodes[0].Id, kA11yWindow);
  std::set<a11yId> seen;
  for (const a11yNode& n : t.Nodes) {
    EXPECT_TRUE(seen.insert(n.Id).second) << "duplicate id " << n.Id;
    // The root is the one node let off the parent checks: its Parent is 0, which is no node's id.
    if (n.Id == kA11yWindow) continue;
    // Only ids met earlier in the walk are in the set, so this proves both that the parent exists
    // and that it comes first. The lookup below can then be read through.
    ASSERT_TRUE(seen.count(n.Parent)) << "parent after child " << n.Id;
    const a11yNode* p = t.find(n.Parent);
    // Exactly one: a parent that leaves the child out fails, and so does one that lists it twice.
    EXPECT_EQ(std::count(p->Children.begin(), p->Children.end(), n.Id), 1) << n.Id;
  }
  // The opposite direction of the check above: a node may not list a child that names another
  // parent.
  for (const a11yNode& n : t.Nodes)
    for (a11yId c : n.Children) EXPECT_EQ(t.find(c)->Parent, n.Id);
  if (t.Focus != 0) {
    const a11yNode* f = t.find(t.Focus);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->States & kA11yFocused);
    EXPECT_TRUE(f->States & kA11yFocusable);
  }
  // Catches a focused bit left on a second node, or one set while the tree says that nothing has
  // the keyboard.
  int focused = 0;
  for (const a11yNode& n : t.Nodes) focused += (n.States & kA11yFocused) ? 1 : 0;
  EXPECT_EQ(focused, t.Focus != 0 ? 1 : 0);
}

TEST(A11yTree, EachWindowStateGivesItsRolesNamesAndStates) {
  const uint32_t usable = kA11yFocusable | kA11yEnabled;
  struct row {
    const char* Name;
    testState State;
    int Targets;
    int Seconds;
    // The expected tree focus; 0 where no node has the keyboard, as in the running rows.
    a11yId Focus;
    std::vector<want> Wants;
  };
  // Neighbouring rows pin down what changes between states. The start button gains enabled and
  // focusable from waiting to ready, and the first target swaps the placeholder for the table. The
  // target counts are tested at their edge: with 12 targets row 11 must exist and row 12 must not.
  const std::vector<row> rows = {
      {"waiting for a department", testState::Waiting, 0, 0, kA11yDepartment,
       {{kA11yWindow, a11yRole::Window, "ZEL-Tool.iperf 1.8.6"},
        {kA11yOrg, a11yRole::StaticText, "Quellmark  ·  KWT"},
        {kA11yStatus, a11yRole::Status, "Fachbereich wählen, dann starten."},
        {kA11yForm, a11yRole::Form, nullptr},
        {kA11yDepartmentLabel, a11yRole::Label, "Fachbereich"},
        {kA11yDepartment, a11yRole::ComboBox, "Fachbereich", usable | kA11yExpandable,
         kA11yExpanded},
        {kA11yDepartmentList, a11yRole::List, nullptr, kA11yOffscreen},
        {a11yOptionId(0), a11yRole::ListItem, nullptr, kA11ySelectable, kA11ySelected},
        {kA11yDescriptionLabel, a11yRole::Label, "Beschreibung"},
        {kA11yDescription, a11yRole::Entry, "Beschreibung",
         usable | kA11yEditable | kA11yMultiLine, kA11yReadOnly},
        {kA11yStart, a11yRole::PushButton, "Messung starten", 0, kA11yEnabled | kA11yFocusable},
        {kA11yProgress, a11yRole::ProgressBar, nullptr, 0, 0, true},
        {kA11yGrid, a11yRole::Table, nullptr, 0, 0, true},
        {kA11yGridPlaceholder, a11yRole::StaticText, nullptr, 0, 0, true},
        {kA11yLog, a11yRole::Log, nullptr, kA11yReadOnly | kA11yMultiLine},
        {kA11yEnd, a11yRole::PushButton, nullptr, 0, 0, true},
        {kA11yFooter, a11yRole::StaticText,
         "Keine Installation  ·  nach dem Lauf 3 Minuten oder Ende"}}},
      {"ready", testState::Ready, 0, 0, kA11yDepartment,
       {{kA11yStatus, a11yRole::Status, "Bereit — Messung starten."},
        {a11yOptionId(0), a11yRole::ListItem, nullptr, kA11ySelected},
        {a11yOptionId(1), a11yRole::ListItem, nullptr, 0, kA11ySelected},
        {kA11yStart, a11yRole::PushButton, "Messung starten", usable}}},
      {"running, no target yet", testState::Running, 0, 0, 0,
       {{kA11yStatus, a11yRole::Status, "Messung läuft …"},
        {kA11yForm, a11yRole::Form, nullptr, 0, 0, true},
        {kA11yDepartment, a11yRole::ComboBox, nullptr, 0, 0, true},
        {kA11yStart, a11yRole::PushButton, nullptr, 0, 0, true},
        {kA11yProgress, a11yRole::ProgressBar, nullptr, kA11yBusy},
        {kA11yGridPlaceholder, a11yRole::StaticText,
         "Auswertung (grün / orange / rot) erscheint nach dem ersten Ziel."},
        {kA11yGrid, a11yRole::Table, nullptr, 0, 0, true}}},
      {"running, one target", testState::Running, 1, 0, 0,
       {{kA11yGrid, a11yRole::Table, nullptr},
        {kA11yGridPlaceholder, a11yRole::StaticText, nullptr, 0, 0, true},
        {kA11yGridHeaderRow, a11yRole::Row, nullptr},
        {a11yCellId(-1, 0), a11yRole::ColumnHeader, "Ziel"},
        {a11yCellId(-1, 7), a11yRole::ColumnHeader, "Down"},
        {a11yRowId(0), a11yRole::Row, nullptr},
        {a11yCellId(0, 0), a11yRole::RowHeader,
         "Standort 1 — Rechenzentrum mit einem sehr langen Namen", kA11yFocusable, kA11yFocused},
        {a11yCellId(0, 1), a11yRole::Cell, "OK"},
        {a11yCellId(0, 2), a11yRole::Cell, "3/3, OK"},
        {a11yCellId(0, 3), a11yRole::Cell, "teilweise"},
        {a11yCellId(0, 4), a11yRole::Cell, "fehlgeschlagen"},
        {a11yCellId(0, 5), a11yRole::Cell, "nicht getestet"},
        {a11yCellId(0, 6), a11yRole::Cell, "94 Mbit/s, OK"},
        {a11yRowId(1), a11yRole::Row, nullptr, 0, 0, true},
        {kA11yGridLegend, a11yRole::StaticText,
         "grün = OK    orange = teilweise    rot = fehl    grau = nicht getestet"}}},
      {"running, twelve targets", testState::Running, 12, 0, 0,
       {{a11yRowId(11), a11yRole::Row, nullptr},
        {a11yCellId(11, 0), a11yRole::RowHeader,
         "Standort 12 — Rechenzentrum mit einem sehr langen Namen"},
        {a11yCellId(11, 7), a11yRole::Cell, "nicht getestet"},
        {a11yRowId(12), a11yRole::Row, nullptr, 0, 0, true}}},
      {"counting down", testState::CountingDown, 12, 180, kA11yEnd,
       {{kA11yStatus, a11yRole::Status, "Fertig — Ende oder automatisch in 180 s …"},
        {kA11yProgress, a11yRole::ProgressBar, nullptr, 0, 0, true},
        {kA11yEnd, a11yRole::PushButton, "Ende", usable | kA11yFocused},
        {kA11yGrid, a11yRole::Table, nullptr}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.Name);
    auto w = testWindow(r.State, r.Targets, r.Seconds);
    a11yTree t = testTree(*w);
    expectWellFormed(t);
    EXPECT_EQ(t.Focus, r.Focus);
    expectNodes(t, r.Wants);
    if (w->Grid) {
      const a11yNode* table = t.find(kA11yGrid);
      // RowCount leaves out the header row while Children includes it: 12 targets give a RowCount
      // of 12 and 13 children. The 8 columns are the row header, column 0, and verdict cells 1 to
      // 7.
      EXPECT_EQ(table->RowCount, r.Targets);
      EXPECT_EQ(table->ColumnCount, 8);
      EXPECT_EQ(table->Children.size(), static_cast<size_t>(r.Targets) + 1);
      // Takes the last data row, so a count that is off by one shows up: with 12 targets this is
      // row 11.
      const a11yNode* cell = t.find(a11yCellId(r.Targets - 1, 3));
      EXPECT_EQ(cell->Row, r.Targets - 1);
      EXPECT_EQ(cell->Column, 3);
    }
  }
}

TEST(A11yTree, FieldsCarryValueDescriptionAndCaret) {
  auto w = testWindow(testState::Ready);
  insertText(w->Description.Text, w->Description.Edit, "Büro 2\nzweite Zeile");
  // Anchor and Caret are byte offsets into the UTF-8 text, whereas the tree counts code points.
  // "B" is byte 0, "ü" bytes 1 and 2, "ro 2" bytes 3 to 6, so byte 7 lies just after the "2",
  // which is code point 6.
  w->Description.Edit.Anchor = 1;  // "üro 2" selected, caret after "2"
  w->Description.Edit.Caret = 7;
  a11yTree t = testTree(*w);
  const a11yNode* combo = t.find(kA11yDepartment);
  EXPECT_EQ(combo->Value, w->Department.Options[0]);
  EXPECT_EQ(combo->Description, "Fachbereich wählen");
  const a11yNode* entry = t.find(kA11yDescription);
  EXPECT_EQ(entry->Value, "Büro 2\nzweite Zeile");
  EXPECT_EQ(entry->Description, "Kurze Beschreibung (optional)");
  // Characters, not bytes: "ü" is one.
  EXPECT_EQ(entry->Caret, 6);
  EXPECT_EQ(entry->SelectionStart, 1);
  EXPECT_EQ(entry->SelectionEnd, 6);

  // A placeholder is the description only: an empty field has no value.
  auto empty = testWindow(testState::Waiting);
  a11yTree e = testTree(*empty);
  EXPECT_EQ(e.find(kA11yDepartment)->Value, "");
  EXPECT_EQ(e.find(kA11yDescription)->Value, "");
  // An empty entry still has a caret, at 0; the -1 below says that nothing is selected.
  EXPECT_EQ(e.find(kA11yDescription)->Caret, 0);
  EXPECT_EQ(e.find(kA11yDescription)->SelectionStart, -1);
}

TEST(A11yTree, OpenListFocusesTheHighlightedOption) {
  auto w = testWindow(testState::Waiting);
  // F4 reaches the combo box because a waiting window starts with the keyboard on the department.
  handleKey(*w, keyPress(keyCode::F4), keyContext{});
  handleKey(*w, keyPress(keyCode::Down), keyContext{});
  a11yTree t = testTree(*w);
  EXPECT_TRUE(t.find(kA11yDepartment)->States & kA11yExpanded);
  // A closed list stays in the tree marked offscreen, so opening it clears this bit.
  EXPECT_FALSE(t.find(kA11yDepartmentList)->States & kA11yOffscreen);
  // With the list open, the tree's focus is the highlighted option, not the combo box that owns
  // the list.
  EXPECT_EQ(t.Focus, a11yOptionId(1));
  EXPECT_EQ(t.find(a11yOptionId(1))->Name, w->Department.Options[1]);
  EXPECT_FALSE(t.find(a11yOptionId(1))->States & kA11yOffscreen);
}

TEST(A11yTree, GridCursorIsTheFocusedCell) {
  auto w = testWindow(testState::CountingDown, 12);
  keyContext k;
  // Tab order: grid, log, end; backwards from the end button the log, then the grid.
  handleKey(*w, keyPress(keyCode::Tab, true), k);
  ASSERT_EQ(w->Focus, focusTarget::Log);
  handleKey(*w, keyPress(keyCode::Tab, true), k);
  ASSERT_EQ(w->Focus, focusTarget::Grid);
  // Fixes the page size, so the expected rows can be worked out: PageDown goes from row 1 to 6,
  // PageUp from row 11 to 6.
  w->GridCursor.PageRows = 5;
  struct step {
    keyCode Key;
    int Row, Column;
  };
  // The steps build on one another, starting at cell (0, 0), so their order matters. Home and End
  // change the row and keep the column. The second Down, the second Left and the last Up press
  // against an edge and must leave the cell where it is.
  const step steps[] = {
      {keyCode::Right, 0, 1}, {keyCode::Down, 1, 1},     {keyCode::PageDown, 6, 1},
      {keyCode::End, 11, 1},  {keyCode::Down, 11, 1},    {keyCode::PageUp, 6, 1},
      {keyCode::Home, 0, 1},  {keyCode::Left, 0, 0},     {keyCode::Left, 0, 0},
      {keyCode::Up, 0, 0},
  };
  for (const step& s : steps) {
    handleKey(*w, keyPress(s.Key), k);
    a11yTree t = testTree(*w);
    EXPECT_EQ(t.Focus, a11yCellId(s.Row, s.Column)) << static_cast<int>(s.Key);
  }
  // The steps end at (0, 0), so nine presses are two more than the seven needed to reach column 7.
  for (int i = 0; i < 9; ++i) handleKey(*w, keyPress(keyCode::Right), k);
  EXPECT_EQ(testTree(*w).Focus, a11yCellId(0, 7));  // stops at the last column
  // Tab leaves the grid as a whole instead of going to the next cell.
  handleKey(*w, keyPress(keyCode::Tab), k);
  EXPECT_EQ(testTree(*w).Focus, kA11yLog);
  handleKey(*w, keyPress(keyCode::Tab), k);
  EXPECT_EQ(testTree(*w).Focus, kA11yEnd);
}

TEST(A11yTree, ResultsDoNotPullTheFocusIntoTheGrid) {
  auto w = testWindow(testState::Running, 3);
  EXPECT_EQ(testTree(*w).Focus, 0u);
  EXPECT_EQ(w->Focus, focusTarget::None);
  handleKey(*w, keyPress(keyCode::Tab), keyContext{});
  EXPECT_EQ(testTree(*w).Focus, a11yCellId(0, 0));
}

TEST(A11yTree, CountdownIsAnnouncedAtAFewPointsOnly) {
  std::set<std::string> said;
  for (int n = kCloseSeconds; n >= 1; --n) {
    auto w = testWindow(testState::CountingDown, 1, n);
    a11yTree t = testTree(*w);
    const a11yNode* s = t.find(kA11yStatus);
    EXPECT_EQ(s->Name, countdownText(0, n));  // the name follows every second
    EXPECT_EQ(s->Live, a11yLive::Polite);
    // A set drops repeats, so what remains is the distinct texts a reader could be given during
    // the countdown.
    said.insert(s->LiveText);
  }
  std::set<std::string> points;
  for (int p : {180, 120, 60, 30, 10}) points.insert(countdownText(0, p));
  // Equality also rules out extra texts. Between two points LiveText has to repeat one of the
  // five; an empty text, or one for 150 s, would make the sets differ. As an announcement follows
  // a change of LiveText, the repeated text stays silent.
  EXPECT_EQ(said, points);

  // Every other status text is said as it is.
  auto w = testWindow(testState::Ready);
  EXPECT_EQ(testTree(*w).find(kA11yStatus)->LiveText, "Bereit — Messung starten.");
}

}  // namespace
}  // namespace zel
