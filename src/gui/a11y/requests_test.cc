/*
 * Drives applyA11yRequest against windows from testWindow and checks both its return value and the
 * state the request leaves behind. Where the keyboard ends up is read through testTree, which
 * settles the focus and builds a fresh tree, so request handling and tree building are checked
 * against the same node ids. The tests walk the form through to a finished run, compare text set
 * by request with insertText, and move the grid cursor.
 */
#include <gtest/gtest.h>

#include "gui/a11y/fixture_test.h"
#include "gui/a11y/tree.h"
#include "gui/widgets/keyboard.h"

namespace zel {
namespace {

// The default index of -1 is out of range for choose(), so a Select on the combo box itself must
// pass an index, while one on an option's id takes the option from the id.
a11yRequest req(a11yId node, a11yAction a, int index = -1, std::string text = "") {
  return a11yRequest{node, a, index, std::move(text)};
}

TEST(A11yRequests, ChoosingADepartmentAndPressingStartRunAsTheKeysWould) {
  auto w = testWindow(testState::Waiting);
  // Unavailable until a department is chosen: nothing happens.
  EXPECT_FALSE(applyA11yRequest(*w, req(kA11yStart, a11yAction::Press)));
  EXPECT_FALSE(w->RunStarted);

  EXPECT_TRUE(applyA11yRequest(*w, req(kA11yDepartment, a11yAction::Expand)));
  EXPECT_TRUE(w->Department.Open);
  // Opening highlights the selected option, or option 0 when none is selected, and the tree
  // reports the highlighted option as the focus instead of the combo box.
  EXPECT_EQ(testTree(*w).Focus, a11yOptionId(0));
  EXPECT_TRUE(applyA11yRequest(*w, req(kA11yDepartment, a11yAction::Collapse)));
  EXPECT_FALSE(w->Department.Open);

  EXPECT_FALSE(applyA11yRequest(*w, req(kA11yDepartment, a11yAction::Select, 999)));
  EXPECT_TRUE(applyA11yRequest(*w, req(kA11yDepartment, a11yAction::Select, 2)));
  EXPECT_EQ(w->Department.Selected, 2);
  EXPECT_EQ(w->Status.Text, "Bereit — Messung starten.");
  // Selecting through the option itself does the same.
  EXPECT_TRUE(applyA11yRequest(*w, req(a11yOptionId(1), a11yAction::Select)));
  EXPECT_EQ(w->Department.Selected, 1);

  EXPECT_TRUE(applyA11yRequest(*w, req(kA11yDescription, a11yAction::SetText, -1, "Raum 4")));
  bool ran = false;
  std::string description;
  w->Run = [&](LogSink, runMeta m, ResultsSink) {
    ran = true;
    description = m.Description;
    return 0;
  };
  w->Ticker = [] { return tickWait([](closeSignal&) { return true; }); };
  EXPECT_TRUE(applyA11yRequest(*w, req(kA11yStart, a11yAction::Press)));
  // The run writes ran and description through captured references on its own thread, so the join
  // must come before they are read.
  w->RunThread.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(description, "Raum 4");
  // The form is gone: its parts take no request any more.
  EXPECT_FALSE(applyA11yRequest(*w, req(kA11yDescription, a11yAction::SetText, -1, "x")));
  EXPECT_FALSE(applyA11yRequest(*w, req(kA11yDepartment, a11yAction::Expand)));
  EXPECT_FALSE(applyA11yRequest(*w, req(kA11yStart, a11yAction::Press)));

  // The countdown's end button quits through its action.
  drainUI(w->App);
  w->App.QuitRequested = false;
  EXPECT_TRUE(applyA11yRequest(*w, req(kA11yEnd, a11yAction::Focus)));
  EXPECT_EQ(w->Focus, focusTarget::End);
  EXPECT_TRUE(applyA11yRequest(*w, req(kA11yEnd, a11yAction::Press)));
}

TEST(A11yRequests, SetTextFollowsTheRulesOfTyping) {
  struct row {
    const char* Name;
    std::string In, Want;
  };
  // The literals are split after \x01 and \xff because b is a hex digit and would otherwise be
  // read as part of the escape.
  const row rows[] = {
      {"plain", "Büro 2", "Büro 2"},
      {"line breaks kept as newlines", "eins\r\nzwei\rdrei", "eins\nzwei\ndrei"},
      {"tabs kept, other control characters dropped", std::string("a\x01") + "b\tc", "ab\tc"},
      {"invalid UTF-8 dropped", "a\xff" "b", "ab"},
      {"empty clears", "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.Name);
    auto w = testWindow(testState::Waiting);
    // Gives each row old text to replace; without it the empty row would pass even if nothing was
    // deleted.
    w->Description.Text = "vorher";
    ASSERT_TRUE(applyA11yRequest(*w, req(kA11yDescription, a11yAction::SetText, -1, r.In)));
    // What typing the same text into an emptied field gives.
    textEditState st;
    std::string typedText;
    insertText(typedText, st, r.In);
    EXPECT_EQ(w->Description.Text, typedText);
    EXPECT_EQ(w->Description.Text, r.Want);
    EXPECT_EQ(testTree(*w).find(kA11yDescription)->Value, r.Want);
  }
  // One undo step brings the old text back, as after typing over a selection.
  auto w = testWindow(testState::Waiting);
  applyA11yRequest(*w, req(kA11yDescription, a11yAction::SetText, -1, "alt"));
  applyA11yRequest(*w, req(kA11yDescription, a11yAction::SetText, -1, "neu"));
  keyContext k;
  // SetText leaves the focus alone, so the entry is focused before the undo key is sent.
  applyA11yRequest(*w, req(kA11yDescription, a11yAction::Focus));
  handleKey(*w, keyPress(keyCode::Z, false, true), k);
  EXPECT_EQ(w->Description.Text, "alt");
}

TEST(A11yRequests, GridCellsTakeFocusAndScroll) {
  auto w = testWindow(testState::Running, 12);
  testTree(*w);  // a frame drawn: the hidden form's focus is gone
  EXPECT_TRUE(applyA11yRequest(*w, req(a11yCellId(9, 4), a11yAction::ScrollIntoView)));
  EXPECT_EQ(w->GridCursor.Row, 9);
  EXPECT_TRUE(w->GridCursor.ScrollToCursor);
  EXPECT_EQ(w->Focus, focusTarget::None);  // scrolling does not take the keyboard
  EXPECT_TRUE(applyA11yRequest(*w, req(a11yCellId(7, 2), a11yAction::Focus)));
  EXPECT_EQ(testTree(*w).Focus, a11yCellId(7, 2));
  // Rows run from 0 to 11, so this id lies just past the last row's block.
  EXPECT_FALSE(applyA11yRequest(*w, req(a11yCellId(12, 0), a11yAction::Focus)));  // no such row
  // Dropping the focus leaves GridCursor at row 7, column 2, which is where focusing the whole
  // table returns.
  setFocus(*w, focusTarget::None);
  EXPECT_TRUE(applyA11yRequest(*w, req(kA11yGrid, a11yAction::Focus)));  // back to its cursor
  EXPECT_EQ(testTree(*w).Focus, a11yCellId(7, 2));
  EXPECT_FALSE(applyA11yRequest(*w, req(kA11yGridLegend, a11yAction::Press)));
  EXPECT_FALSE(applyA11yRequest(*w, req(9999999, a11yAction::Focus)));
}

}  // namespace
}  // namespace zel
