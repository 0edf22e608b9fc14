#include "gui/widgets/summary_grid.h"

#include <algorithm>
#include <cmath>

#include "gui/widgets/toolkit.h"
#include "report/summary.h"

namespace zel {

gridCell colorCell(int level, const std::string& text) {
  return gridCell{level, text, cellColorsFor(level)};
}

summaryGrid buildSummaryGrid(const std::vector<serverResult>& list) {
  summaryGrid g;
  g.Rows.reserve(list.size());
  for (const serverResult& r : list) {
    summaryRow s = summarizeTarget(r);
    gridRow row;
    row.Label = s.Label;
    const summaryCell* cells[7] = {&s.DNS, &s.Ping, &s.HTTP, &s.HTTPS, &s.TCP, &s.Up, &s.Down};
    for (int i = 0; i < 7; ++i) row.Cells[i] = colorCell(cells[i]->Level, cells[i]->Text);
    g.Rows.push_back(std::move(row));
  }
  g.MinHeight = static_cast<float>(gridHeight(static_cast<int>(list.size())));
  return g;
}

namespace {

void drawCell(ImDrawList* dl, const gridCell& c, ImVec2 a, ImVec2 size, ImFont* font,
              const guiFonts& f) {
  ImVec2 b(a.x + size.x, a.y + size.y);
  const float rounding = f.px(kCellRounding), border = f.px(kCellBorderWidth);
  dl->AddRectFilled(a, b, toColor(c.Colors.Fill), rounding);
  // The border is stroked on the rectangle's edge, half inside; inset by half its width so
  // all of it stays within the cell.
  float h = border / 2.0f;
  dl->AddRect(ImVec2(a.x + h, a.y + h), ImVec2(b.x - h, b.y - h), toColor(c.Colors.Border),
              rounding, 0, border);
  noteGlyphs(c.Text);
  std::string text = fitWithEllipsis(c.Text, font, size.x - f.px(6.0f));
  ImVec2 ts = font->CalcTextSizeA(font->FontSize, 1e9f, 0.0f, text.c_str());
  dl->AddText(font, font->FontSize,
              ImVec2(a.x + (size.x - ts.x) / 2.0f, a.y + (size.y - ts.y) / 2.0f),
              toColor(c.Colors.Text), text.c_str());
}

}  // namespace

gridShown drawSummaryGrid(const summaryGrid& grid, const guiFonts& f, float maxHeight,
                          gridCursor* cursor, bool focused) {
  gridShown out;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float spacing = style.ItemSpacing.x, gapY = style.ItemSpacing.y;
  const float cellH = f.px(kCellMinHeight);
  const float pitch = cellH + gapY;  // 38 + 6 = 44 units per record, as the height rule assumes
  const float width = std::max(ImGui::GetContentRegionAvail().x, f.px(grid.MinWidth));
  const int n = static_cast<int>(grid.Rows.size());

  // Fixed parts: header and separator above the rows, legend below them.
  const float headerH = f.Bold->FontSize + gapY + gapY;  // header line, gap, separator, gap
  const float legendH = gapY + ImGui::GetTextLineHeight();
  out.Least = headerH + cellH + legendH;
  out.Height = std::max(out.Least, std::min(maxHeight, f.px(grid.MinHeight)));
  int fit =
      std::max(1, static_cast<int>(std::floor((out.Height - headerH - legendH + gapY) / pitch)));
  int shown = std::min(fit, std::max(n, 1));
  bool scrolls = n > fit;

  ImGui::BeginChild(
      "##summary-grid", ImVec2(width, out.Height), false,
      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav);
  // The rows' scroll bar takes its width from all columns alike, header included.
  const float inner = ImGui::GetContentRegionAvail().x - (scrolls ? style.ScrollbarSize : 0.0f);
  const float col = std::max((inner - 7.0f * spacing) / 8.0f, f.px(kCellMinWidth));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  auto columnRects = [&](ImVec2 a, float h) {
    std::vector<drawnRect> r;
    for (int i = 0; i < 8; ++i)
      r.push_back(drawnRect{a.x + static_cast<float>(i) * (col + spacing), a.y, col, h});
    return r;
  };

  // Header: eight bold labels, each centred in its column.
  ImVec2 origin = ImGui::GetCursorScreenPos();
  out.Cells.push_back(columnRects(origin, f.Bold->FontSize));
  ImGui::PushFont(f.Bold);
  for (int i = 0; i < 8; ++i) {
    std::string_view h = kGridHeader[i];
    float w = ImGui::CalcTextSize(h.data(), h.data() + h.size()).x;
    dl->AddText(ImVec2(origin.x + i * (col + spacing) + (col - w) / 2.0f, origin.y),
                ImGui::GetColorU32(ImGuiCol_Text), h.data(), h.data() + h.size());
  }
  ImGui::Dummy(ImVec2(inner, ImGui::GetTextLineHeight()));
  ImGui::PopFont();
  ImGui::Separator();

  // Rows: as many whole rows as fit; the rest is reached by scrolling, a row at a time.
  const float rowsH = static_cast<float>(shown) * pitch - gapY;
  ImGui::BeginChild("##grid-rows", ImVec2(ImGui::GetContentRegionAvail().x, rowsH), false,
                    ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav);
  ImDrawList* rdl = ImGui::GetWindowDrawList();
  const float viewTop = ImGui::GetWindowPos().y, viewBottom = viewTop + rowsH;
  if (cursor) {
    cursor->PageRows = shown;
    cursor->Row = std::clamp(cursor->Row, 0, std::max(0, n - 1));
  }
  for (int r = 0; r < n; ++r) {
    const gridRow& row = grid.Rows[static_cast<size_t>(r)];
    ImVec2 a = ImGui::GetCursorScreenPos();
    // Rows out of the view have no place on the screen (half-shown ones count as shown).
    bool inView = a.y + cellH > viewTop + 0.5f && a.y < viewBottom - 0.5f;
    out.Cells.push_back(inView ? columnRects(a, cellH) : std::vector<drawnRect>(8));
    if (inView && ImGui::IsMouseClicked(0) && ImGui::IsWindowHovered() &&
        ImGui::IsMouseHoveringRect(a, ImVec2(a.x + inner, a.y + cellH))) {
      int c = static_cast<int>((ImGui::GetIO().MousePos.x - a.x) / (col + spacing));
      out.ClickedRow = r;
      out.ClickedColumn = std::clamp(c, 0, 7);
    }
    noteGlyphs(row.Label);
    std::string label = fitWithEllipsis(row.Label, f.Regular, col);
    ImVec2 ls = ImGui::CalcTextSize(label.c_str());
    rdl->AddText(ImVec2(a.x, a.y + (cellH - ls.y) / 2.0f), ImGui::GetColorU32(ImGuiCol_Text),
                 label.c_str());
    for (int i = 0; i < 7; ++i)
      drawCell(rdl, row.Cells[i], ImVec2(a.x + (i + 1) * (col + spacing), a.y), ImVec2(col, cellH),
               f.Cell, f);
    if (focused && cursor && cursor->Row == r) {
      // A ring inside the cell, clear of the rows' clipping at the top and bottom: white on the
      // verdict cells (3:1 against every fill, where the theme's blue is not against green and
      // red), the theme's blue around the label on the light background.
      // On whole pixels: a ring between pixels would be blurred into half-bright lines.
      float x = std::round(a.x + static_cast<float>(cursor->Column) * (col + spacing));
      float inset = std::round(f.px(3.0f)), w = std::max(1.0f, std::round(f.px(2.0f)));
      float y = std::round(a.y), right = std::round(x + col);
      ImU32 ring = cursor->Column == 0 ? ImGui::GetColorU32(emphasisColor(Emphasis::High))
                                       : IM_COL32(255, 255, 255, 255);
      // ImGui strokes half a pixel inside the corners it is given; an even width needs the
      // other half to fill whole pixels.
      float half = std::fmod(w, 2.0f) == 0.0f ? 0.5f : 0.0f;
      rdl->AddRect(ImVec2(x + inset + half, y + inset + half),
                   ImVec2(right - inset - half, y + cellH - inset - half), ring,
                   f.px(kCellRounding), 0, w);
    }
    ImGui::Dummy(ImVec2(inner, cellH));
  }
  if (scrolls) {
    const ImGuiIO& io = ImGui::GetIO();
    float y = ImGui::GetScrollY(), maxY = ImGui::GetScrollMaxY();
    float target = y;
    if (cursor && cursor->ScrollToCursor) {
      // The cursor's row into view, moving as little as possible.
      float top = static_cast<float>(cursor->Row) * pitch;
      if (top < y)
        target = top;
      else if (top + cellH > y + rowsH)
        target = top + cellH - rowsH;
    } else if (ImGui::IsWindowHovered() && io.MouseWheel != 0.0f)
      target = y - (io.MouseWheel > 0.0f ? pitch : -pitch);
    else if (!ImGui::IsMouseDown(0))
      target = std::round(y / pitch) * pitch;  // a scroll bar drag ends on a whole row
    target = std::clamp(target, 0.0f, maxY);
    if (std::fabs(target - y) > 0.5f) {
      ImGui::SetScrollY(target);
      out.Again = true;
    }
  }
  if (cursor) cursor->ScrollToCursor = false;
  ImGui::EndChild();

  ImGui::TextUnformatted(kGridLegend.data(), kGridLegend.data() + kGridLegend.size());
  out.Legend = lastItemRect();
  ImGui::EndChild();
  return out;
}

}  // namespace zel
