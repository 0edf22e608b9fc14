#include <gtest/gtest.h>

#include <algorithm>

#include "gui/a11y/fixture_test.h"
#include "gui/a11y/tree.h"
#include "gui/widgets/countdown.h"
#include "gui/widgets/keyboard.h"

namespace zel {
namespace {

using kind = a11yEventKind;

bool has(const std::vector<a11yEvent>& evs, kind k, a11yId node) {
  for (const a11yEvent& e : evs)
    if (e.Kind == k && e.Node == node) return true;
  return false;
}

const a11yEvent* first(const std::vector<a11yEvent>& evs, kind k) {
  for (const a11yEvent& e : evs)
    if (e.Kind == k) return &e;
  return nullptr;
}

int count(const std::vector<a11yEvent>& evs, kind k) {
  return static_cast<int>(std::count_if(evs.begin(), evs.end(),
                                        [k](const a11yEvent& e) { return e.Kind == k; }));
}

// Children changes come first, focus last but one, announcements last.
void expectOrdered(const std::vector<a11yEvent>& evs) {
  int last = -1;
  auto rank = [](kind k) {
    switch (k) {
      case kind::ChildrenChanged: return 0;
      case kind::FocusMoved: return 2;
      case kind::Announcement: return 3;
      default: return 1;
    }
  };
  for (const a11yEvent& e : evs) {
    EXPECT_GE(rank(e.Kind), last) << "event of kind " << static_cast<int>(e.Kind) << " late";
    last = std::max(last, rank(e.Kind));
  }
}

TEST(A11yDiff, SameTreeGivesNothingAndFirstTreeOnlyItsFocus) {
  auto w = testWindow(testState::Running, 12);
  a11yTree t = testTree(*w);
  EXPECT_TRUE(diffA11yTrees(t, t).empty());

  auto r = testWindow(testState::Waiting);
  a11yTree first = testTree(*r);
  EXPECT_EQ(diffA11yTrees(a11yTree{}, first),
            (std::vector<a11yEvent>{{kind::FocusMoved, kA11yDepartment, 0, ""}}));
}

// The steps of a run, one window carried through them as the user and the run change it.
TEST(A11yDiff, StepsOfARunGiveTheirEvents) {
  auto w = testWindow(testState::Waiting);
  keyContext k;
  k.Edit.Advance = [](char32_t) { return 8.0f; };
  a11yTree before = testTree(*w);

  // A department chosen with the keys: the combo's value, the option's selection, the start
  // button's availability, and the new status said politely.
  handleKey(*w, keyPress(keyCode::Down), k);
  a11yTree ready = testTree(*w);
  auto evs = diffA11yTrees(before, ready);
  expectOrdered(evs);
  EXPECT_TRUE(has(evs, kind::ValueChanged, kA11yDepartment));
  EXPECT_TRUE(has(evs, kind::StatesChanged, a11yOptionId(0)));
  EXPECT_TRUE(has(evs, kind::NameChanged, kA11yStatus));
  EXPECT_FALSE(has(evs, kind::FocusMoved, kA11yDepartment));
  for (const a11yEvent& e : evs)
    if (e.Kind == kind::StatesChanged && e.Node == kA11yStart) {
      EXPECT_EQ(e.Changed, kA11yEnabled | kA11yFocusable);
    }
  EXPECT_TRUE(has(evs, kind::StatesChanged, kA11yStart));
  ASSERT_NE(first(evs, kind::Announcement), nullptr);
  EXPECT_EQ(evs.back(),
            (a11yEvent{kind::Announcement, kA11yStatus, 0, "Bereit — Messung starten."}));

  // Typing moves the caret and changes the value; the caret alone is no value change.
  handleKey(*w, keyPress(keyCode::Tab), k);
  a11yTree inEntry = testTree(*w);
  evs = diffA11yTrees(ready, inEntry);
  EXPECT_EQ(evs.back(), (a11yEvent{kind::FocusMoved, kA11yDescription, 0, ""}));
  EXPECT_TRUE(has(evs, kind::StatesChanged, kA11yDepartment));  // loses "focused"
  handleKey(*w, typed(U'x'), k);
  a11yTree typedX = testTree(*w);
  evs = diffA11yTrees(inEntry, typedX);
  EXPECT_EQ(evs, (std::vector<a11yEvent>{{kind::ValueChanged, kA11yDescription, 0, ""}}));
  handleKey(*w, keyPress(keyCode::Home), k);
  evs = diffA11yTrees(typedX, testTree(*w));
  EXPECT_EQ(evs, (std::vector<a11yEvent>{{kind::CaretMoved, kA11yDescription, 0, ""}}));
}

TEST(A11yDiff, RunStartAndResultsChangeTheStructure) {
  auto ready = testWindow(testState::Ready);
  auto running = testWindow(testState::Running, 0);
  auto one = testWindow(testState::Running, 1);
  auto twelve = testWindow(testState::Running, 12);
  a11yTree r = testTree(*ready), r0 = testTree(*running), r1 = testTree(*one),
           r12 = testTree(*twelve);

  auto evs = diffA11yTrees(r, r0);
  expectOrdered(evs);
  EXPECT_TRUE(has(evs, kind::ChildrenChanged, kA11yWindow));
  EXPECT_EQ(count(evs, kind::ChildrenChanged), 1);
  EXPECT_EQ(evs.back(), (a11yEvent{kind::Announcement, kA11yStatus, 0, "Messung läuft …"}));
  EXPECT_FALSE(has(evs, kind::FocusMoved, 0));

  // The first result replaces the placeholder by the table; later ones add rows to it.
  evs = diffA11yTrees(r0, r1);
  EXPECT_TRUE(has(evs, kind::ChildrenChanged, kA11yWindow));
  EXPECT_EQ(count(evs, kind::Announcement), 0);
  evs = diffA11yTrees(r1, r12);
  EXPECT_EQ(first(evs, kind::ChildrenChanged)->Node, kA11yGrid);
  EXPECT_FALSE(has(evs, kind::ChildrenChanged, kA11yWindow));
  EXPECT_EQ(count(evs, kind::Announcement), 0);
}

TEST(A11yDiff, CountdownAnnouncesAtItsPointsAndTheEndButtonTakesTheFocus) {
  auto running = testWindow(testState::Running, 12);
  a11yTree prev = testTree(*running);
  std::vector<std::string> said;
  bool focusedEnd = false;
  for (int n = kCloseSeconds; n >= 1; --n) {
    auto w = testWindow(testState::CountingDown, 12, n);
    a11yTree t = testTree(*w);
    for (const a11yEvent& e : diffA11yTrees(prev, t)) {
      if (e.Kind == kind::Announcement) said.push_back(e.Text);
      if (e.Kind == kind::FocusMoved && e.Node == kA11yEnd) focusedEnd = true;
    }
    prev = std::move(t);
  }
  EXPECT_TRUE(focusedEnd);
  std::vector<std::string> points;
  for (int p : {180, 120, 60, 30, 10}) points.push_back(countdownText(0, p));
  EXPECT_EQ(said, points);
}

TEST(A11yDiff, ScrolledOutRowsChangeStateAndBounds) {
  auto w = testWindow(testState::Running, 12);
  a11yLayout l = testLayout(*w);
  a11yTree all = buildA11yTree(*w, l);
  l.GridCells[12].assign(8, a11yRect{});  // the last row scrolled out of view
  a11yTree scrolled = buildA11yTree(*w, l);
  auto evs = diffA11yTrees(all, scrolled);
  EXPECT_TRUE(has(evs, kind::StatesChanged, a11yRowId(11)));
  EXPECT_TRUE(has(evs, kind::BoundsChanged, a11yCellId(11, 3)));
  EXPECT_TRUE(scrolled.find(a11yCellId(11, 3))->States & kA11yOffscreen);
  EXPECT_FALSE(has(evs, kind::ChildrenChanged, kA11yGrid));
}

// A log line is told as the text appended at the log's end, read from the store the window
// shares; the earlier tree still reads the log as it was. A log in another store is new text.
TEST(A11yDiff, LogGrowthIsTheTextAppended) {
  auto w = testWindow(testState::Running, 3);
  appendLogLine(*w->Log, "Lade Messziele vom Portal …");
  a11yTree before = testTree(*w);
  const size_t chars = before.find(kA11yLog)->Log.Chars;
  const std::string oldText = a11yTextOf(*before.find(kA11yLog));

  appendLogLine(*w->Log, "Ziel: zel-02 — 3/3 · 2,1 ms");
  a11yTree after = testTree(*w);
  auto evs = diffA11yTrees(before, after);
  EXPECT_EQ(evs, (std::vector<a11yEvent>{
                     {kind::TextAppended, kA11yLog, 0, "\nZiel: zel-02 — 3/3 · 2,1 ms", chars}}));
  EXPECT_EQ(a11yTextOf(*before.find(kA11yLog)), oldText);
  EXPECT_EQ(a11yTextOf(*after.find(kA11yLog)), oldText + "\nZiel: zel-02 — 3/3 · 2,1 ms");
  EXPECT_EQ(a11yTextLength(*after.find(kA11yLog)), chars + 28);

  // With the log focused and all of it selected, the selection's end moves with the text.
  w->Focus = focusTarget::Log;
  w->LogView.Selection.Anchor = 0;
  w->LogView.Selection.Caret = w->Log->Text.size();
  a11yTree selected = testTree(*w);
  appendLogLine(*w->Log, "Fertig");
  w->LogView.Selection.Caret = w->Log->Text.size();
  evs = diffA11yTrees(selected, testTree(*w));
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0].Kind, kind::TextAppended);
  EXPECT_EQ(evs[0].Text, "\nFertig");
  EXPECT_EQ(evs[1], (a11yEvent{kind::CaretMoved, kA11yLog, 0, ""}));

  a11yTree other = testTree(*w);
  auto store = std::make_shared<logStore>();
  appendLogLine(*store, "neu");
  for (a11yNode& n : other.Nodes)
    if (n.Id == kA11yLog) n.Log = logNow(store);
  EXPECT_EQ(diffA11yTrees(testTree(*w), other),
            (std::vector<a11yEvent>{{kind::ValueChanged, kA11yLog, 0, ""}}));
}

}  // namespace
}  // namespace zel
