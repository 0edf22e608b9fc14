// The colour-coded result grid: a header row, one row of seven verdict cells per finished
// target, and a legend, inside a vertically scrolling area. Built from scratch from the
// result list every time; drawn by drawSummaryGrid.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "gui/grid_model.h"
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

// Draws the grid as a scroll area of width max(available, MinWidth) and height MinHeight.
void drawSummaryGrid(const summaryGrid& grid, const guiFonts& fonts);

}  // namespace zel
