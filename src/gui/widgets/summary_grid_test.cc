/*
 * Checks that building the grid gives one row per record in list order, that an empty list still
 * gets its minimum size, and that a row's label, verdict levels, texts and fill colours come
 * through from the records.
 */
#include "gui/widgets/summary_grid.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(SummaryGrid, RowsFollowTheRecords) {
  summaryGrid empty = buildSummaryGrid({});
  EXPECT_TRUE(empty.Rows.empty());
  EXPECT_EQ(empty.MinHeight, 130);
  EXPECT_EQ(empty.MinWidth, 820);

  serverResult a;
  a.Label = "  ein sehr langer Zielname, der in keine Spalte passt  ";
  a.Tests = {"ping", "tcp"};
  a.Pings = {pingResult{}, pingResult{}};
  a.Pings[0].OK = true;  // one of two: partly
  serverResult b;
  b.Server = "srv.example";  // empty label: listed under its server
  // Eleven copies of b with the first replaced by a, so row 1 below is an untouched b.
  std::vector<serverResult> list(11, b);
  list[0] = a;
  summaryGrid g = buildSummaryGrid(list);
  ASSERT_EQ(g.Rows.size(), 11u);
  EXPECT_EQ(g.MinHeight, 560);
  EXPECT_EQ(g.Rows[0].Label, a.Label) << "the label is shown as is; the drawing shortens it";
  EXPECT_EQ(g.Rows[0].Cells[1].Level, 2);
  EXPECT_EQ(g.Rows[0].Cells[1].Text, "teil");
  EXPECT_EQ(g.Rows[0].Cells[1].Colors.Fill, (rgb{194, 65, 12}));
  EXPECT_EQ(g.Rows[1].Label, "srv.example");
  for (const gridCell& c : g.Rows[1].Cells) {
    EXPECT_EQ(c.Level, 0);
    EXPECT_EQ(c.Text, "—");
    EXPECT_EQ(c.Colors.Fill, (rgb{75, 85, 99}));
  }
}

}  // namespace
}  // namespace zel
