#include "gui/summary_grid.h"

#include <algorithm>

#include "gui/toolkit.h"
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

void drawCell(ImDrawList* dl, const gridCell& c, ImVec2 a, ImVec2 size, ImFont* font) {
  ImVec2 b(a.x + size.x, a.y + size.y);
  dl->AddRectFilled(a, b, toColor(c.Colors.Fill), kCellRounding);
  // The border is stroked on the rectangle's edge, half inside; inset by half its width so
  // all of it stays within the cell.
  float h = kCellBorderWidth / 2.0f;
  dl->AddRect(ImVec2(a.x + h, a.y + h), ImVec2(b.x - h, b.y - h), toColor(c.Colors.Border),
              kCellRounding, 0, kCellBorderWidth);
  std::string text = fitWithEllipsis(c.Text, font, size.x - 6.0f);
  ImVec2 ts = font->CalcTextSizeA(kCellTextSize, 1e9f, 0.0f, text.c_str());
  dl->AddText(font, kCellTextSize, ImVec2(a.x + (size.x - ts.x) / 2.0f, a.y + (size.y - ts.y) / 2.0f),
              toColor(c.Colors.Text), text.c_str());
}

}  // namespace

void drawSummaryGrid(const summaryGrid& grid, const guiFonts& fonts) {
  float width = std::max(ImGui::GetContentRegionAvail().x, grid.MinWidth);
  ImGui::BeginChild("##summary-grid", ImVec2(width, grid.MinHeight), false,
                    ImGuiWindowFlags_None);
  const ImGuiStyle& style = ImGui::GetStyle();
  float spacing = style.ItemSpacing.x;
  float inner = ImGui::GetContentRegionAvail().x;
  float col = std::max((inner - 7.0f * spacing) / 8.0f, kCellMinWidth);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // Header: eight bold labels, each centred in its column.
  ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::PushFont(fonts.Bold);
  for (int i = 0; i < 8; ++i) {
    std::string_view h = kGridHeader[i];
    float w = ImGui::CalcTextSize(h.data(), h.data() + h.size()).x;
    dl->AddText(ImVec2(origin.x + i * (col + spacing) + (col - w) / 2.0f, origin.y),
                ImGui::GetColorU32(ImGuiCol_Text), h.data(), h.data() + h.size());
  }
  ImGui::Dummy(ImVec2(inner, ImGui::GetTextLineHeight()));
  ImGui::PopFont();
  ImGui::Separator();

  // Rows of 38 units, 6 apart: 44 per record as the grid height rule assumes.
  for (const gridRow& row : grid.Rows) {
    ImVec2 a = ImGui::GetCursorScreenPos();
    std::string label = fitWithEllipsis(row.Label, fonts.Regular, col);
    ImVec2 ls = ImGui::CalcTextSize(label.c_str());
    dl->AddText(ImVec2(a.x, a.y + (kCellMinHeight - ls.y) / 2.0f), ImGui::GetColorU32(ImGuiCol_Text),
                label.c_str());
    for (int i = 0; i < 7; ++i)
      drawCell(dl, row.Cells[i], ImVec2(a.x + (i + 1) * (col + spacing), a.y),
               ImVec2(col, kCellMinHeight), fonts.Cell);
    ImGui::Dummy(ImVec2(inner, kCellMinHeight));
  }

  ImGui::TextUnformatted(kGridLegend.data(), kGridLegend.data() + kGridLegend.size());
  ImGui::EndChild();
}

}  // namespace zel
