// The colour-coded result grid: a header row, one row of seven verdict cells per finished
// target, and a legend, inside a vertically scrolling area. Built from scratch from the
// result list every time; drawn by drawSummaryGrid.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "gui/widgets/drawn_rect.h"
#include "gui/widgets/grid_model.h"
#include "gui/widgets/widgets.h"
#include "report/server_result.h"

namespace zel {

struct guiFonts;

// One drawable verdict cell: a rounded rectangle with border and centred bold text.
struct gridCell {
  int Level = 0;
  std::string Text;
  cellColors Colors;
};

gridCell colorCell(int level, const std::string& text);

struct gridRow {
  std::string Label;              // as is; the drawing shortens it with "…" to its column
  std::array<gridCell, 7> Cells;  // DNS, Ping, HTTP, HTTPS, TCP, Up, Down
};

struct summaryGrid {
  std::vector<gridRow> Rows;
  float MinWidth = kGridMinWidth;
  float MinHeight = 0;  // gridHeight(number of records)
};

// Calls summarizeTarget once per record and colorCell seven times per record.
summaryGrid buildSummaryGrid(const std::vector<serverResult>& list);

struct gridShown {
  float Height = 0;    // pixels the grid took
  float Least = 0;     // pixels it could have done with (one row)
  bool Again = false;  // a scroll waits for the next frame
  // Where the parts went (ImGui's coordinates): per row, header row first, the eight cells,
  // empty for rows scrolled out of view; the legend.
  std::vector<std::vector<drawnRect>> Cells;
  drawnRect Legend;
  // A click on a row's label or cell: its row and column (the cursor moves there); -1 none.
  int ClickedRow = -1, ClickedColumn = -1;
};

// Draws the grid at width max(available, MinWidth) and height MinHeight (units), or less when
// maxHeight (pixels) is smaller, but always with one row. Header and legend stay in place;
// the rows between them scroll by whole rows when they do not all fit. With a cursor, its
// row is scrolled into view when asked and its page size set; a focused cursor's cell carries
// the focus mark.
gridShown drawSummaryGrid(const summaryGrid& grid, const guiFonts& fonts, float maxHeight,
                          gridCursor* cursor = nullptr, bool focused = false);

}  // namespace zel
