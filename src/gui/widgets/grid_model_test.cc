/*
 * Table-driven checks of the grid height, the window's growth and the verdict colours. Each loop
 * traces its row's count, name or level, so a failure shows which case broke. Expected values are
 * literals, so changing a formula or colour in grid_model.cc means changing them here too.
 */
#include "gui/widgets/grid_model.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(GridModel, HeightsAndWantedHeights) {
  struct row {
    int n, grid, wanted;
  } rows[] = {
      {0, 130, 550},  // an empty list still reserves one row
      {1, 130, 550},  {2, 174, 594},  {5, 306, 726},
      {10, 526, 946}, {11, 560, 980}, {40, 560, 980},
      {-3, 130, 550}, {2000000000, 560, 980},  // no overflow on absurd counts
  };
  // Ten rows give 526, plus 420 makes 946; from eleven on the grid stays at 560 and the window at
  // 980.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(gridHeight(r.n), r.grid);
    EXPECT_EQ(wantedHeight(r.n), r.wanted);
  }
}

TEST(GridModel, WindowOnlyGrows) {
  struct row {
    const char* name;
    contentSize cur;
    int n;
    std::optional<contentSize> want;
  } rows[] = {
      {"initial size, 1 target: fits", {860, 640}, 1, std::nullopt},
      {"initial size, 5 targets", {860, 640}, 5, contentSize{860, 726}},
      {"initial size, 10 targets", {860, 640}, 10, contentSize{860, 946}},
      {"initial size, 11 targets", {860, 640}, 11, contentSize{860, 980}},
      {"user made it taller", {900, 1000}, 11, std::nullopt},
      {"exactly the wanted height", {860, 726}, 5, std::nullopt},
      {"narrow window widened when it grows", {700, 600}, 5, contentSize{860, 726}},
      {"narrow window that fits keeps its width", {700, 600}, 1, std::nullopt},
      {"wide window keeps its width", {1200, 640}, 5, contentSize{1200, 726}},
  };
  // Five records want a height of 726: 640 grows, 726 itself does not, and a width of 700 rises to
  // 860 only when the height grows too.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(grownSize(r.cur, r.n), r.want);
  }
}

TEST(GridModel, ColoursPerLevel) {
  const rgb white{255, 255, 255};
  struct row {
    int level;
    rgb fill, border, text;
  } rows[] = {
      {1, {22, 117, 58}, {5, 59, 28}, white},
      {2, {194, 65, 12}, {124, 45, 18}, white},
      {3, {185, 28, 28}, {127, 29, 29}, white},
      {0, {75, 85, 99}, {31, 41, 55}, {243, 244, 246}},
      {4, {75, 85, 99}, {31, 41, 55}, {243, 244, 246}},
      {-1, {75, 85, 99}, {31, 41, 55}, {243, 244, 246}},
  };
  // Levels 4 and -1 have no case of their own and must get the same grey as 0.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.level);
    cellColors c = cellColorsFor(r.level);
    EXPECT_EQ(c.Fill, r.fill);
    EXPECT_EQ(c.Border, r.border);
    EXPECT_EQ(c.Text, r.text);
  }
}

}  // namespace
}  // namespace zel
