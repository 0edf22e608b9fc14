// The drawing's layout as the tree reports it: frames drawn headless (ImGui on the processor,
// no window), then every part a reader can reach has the place where it was drawn.
#include <gtest/gtest.h>

#include "gui/a11y/fixture_test.h"
#include "gui/a11y/tree.h"
#include "gui/widgets/keyboard.h"
#include "gui/main_view.h"

namespace zel {
namespace {

struct headless {
  guiFonts Fonts;
  headless() {
    ImGui::CreateContext();
    applyTheme(1.0f);
    buildFonts(Fonts, 1.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(860, 980);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  }
  ~headless() { ImGui::DestroyContext(); }
  // Draws frames until the layout settles (child sizes and scrolls follow one frame late).
  a11yLayout draw(mainWindow& w) {
    a11yLayout l;
    for (int i = 0; i < 3; ++i) {
      ImGui::NewFrame();
      drawMainWindow(w, Fonts, texture{}, &l);
      ImGui::Render();
    }
    return l;
  }
};

bool inside(const a11yRect& r, const a11yRect& area) {
  return r.X >= area.X - 1 && r.Y >= area.Y - 1 && r.X + r.W <= area.X + area.W + 1 &&
         r.Y + r.H <= area.Y + area.H + 1;
}

TEST(A11yLayout, EveryReachablePartHasItsDrawnPlace) {
  headless h;
  struct row {
    const char* Name;
    testState State;
    int Targets;
  };
  const row rows[] = {{"waiting", testState::Waiting, 0},
                      {"running", testState::Running, 0},
                      {"running, twelve targets", testState::Running, 12},
                      {"counting down", testState::CountingDown, 12}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.Name);
    auto w = testWindow(r.State, r.Targets);
    a11yLayout l = h.draw(*w);
    offsetLayout(l, 100, 50);  // the client area's place on the screen
    a11yTree t = buildA11yTree(*w, l);
    const a11yRect& win = t.find(kA11yWindow)->Bounds;
    EXPECT_EQ(win, (a11yRect{100, 50, 860, 980}));
    int placed = 0;
    for (const a11yNode& n : t.Nodes) {
      SCOPED_TRACE(testing::Message() << "node " << n.Id << " " << n.Name);
      if (n.Role == a11yRole::Form) continue;  // a frame around its rows, nothing drawn itself
      bool hidden = n.States & kA11yOffscreen;
      // Only the closed list's options and the rows scrolled out of view may lack a place.
      bool mayHide = n.Role == a11yRole::List || n.Role == a11yRole::ListItem ||
                     ((n.Role == a11yRole::Row || n.Role == a11yRole::Cell ||
                       n.Role == a11yRole::RowHeader) &&
                      n.Row >= 0);
      EXPECT_TRUE(!hidden || mayHide);
      if (hidden) continue;
      EXPECT_TRUE(inside(n.Bounds, win)) << n.Bounds.X << "," << n.Bounds.Y << " " << n.Bounds.W
                                         << "x" << n.Bounds.H;
      ++placed;
    }
    EXPECT_GT(placed, 8);
    if (r.Targets == 12) {
      // The cells of a row sit side by side inside the table, left to right.
      const a11yNode* table = t.find(kA11yGrid);
      a11yRect prev;
      for (int c = 0; c < 8; ++c) {
        const a11yRect& cell = t.find(a11yCellId(0, c))->Bounds;
        EXPECT_TRUE(inside(cell, table->Bounds));
        if (c > 0) {
          EXPECT_GT(cell.X, prev.X + prev.W - 1);
        }
        prev = cell;
      }
    }
  }
}

TEST(A11yLayout, OpenListGivesItsOptionsTheirPlaces) {
  headless h;
  auto w = testWindow(testState::Waiting);
  handleKey(*w, keyPress(keyCode::F4), keyContext{});
  a11yLayout l = h.draw(*w);
  a11yTree t = buildA11yTree(*w, l);
  const a11yNode* list = t.find(kA11yDepartmentList);
  EXPECT_FALSE(list->States & kA11yOffscreen);
  const a11yNode* first = t.find(a11yOptionId(0));
  EXPECT_FALSE(first->States & kA11yOffscreen);
  EXPECT_TRUE(inside(first->Bounds, list->Bounds));
  EXPECT_GE(first->Bounds.Y, t.find(kA11yDepartment)->Bounds.Y);
}

}  // namespace
}  // namespace zel
