#include "gui/main_view.h"

#include <algorithm>

#include "gui/geometry.h"
#include "gui/widgets/keyboard.h"
#include "gui/widgets/log_view.h"

namespace zel {
namespace {

const ImVec2 kLogoMin(kLogoWidth, 56.0f);
constexpr float kLogMinHeight = 140.0f;
constexpr float kFormLabelWidth = 120.0f;
// The grid never shrinks below this (units) when the window is too small for all of it.
constexpr float kGridLeast = 120.0f;

void drawHeader(mainWindow& w, const guiFonts& f, const texture& logo, a11yLayout& l) {
  const ImVec2 logoMin(f.px(kLogoMin.x), f.px(kLogoMin.y));
  float textHeight = 3.0f * ImGui::GetTextLineHeight() + 2.0f * ImGui::GetStyle().ItemSpacing.y;
  float h = std::max(logoMin.y, textHeight);
  ImVec2 area = fitKeepingAspect(static_cast<float>(logo.W), static_cast<float>(logo.H),
                                 ImVec2(logoMin.x, h), logoMin);
  drawImageFit(logo, ImVec2(std::max(area.x, logoMin.x), h), logoMin);
  l.Logo = lastItemRect();
  ImGui::SameLine(0.0f, f.px(kPadding * 1.5f));
  ImGui::BeginGroup();
  float pad = (h - textHeight) / 2.0f;
  if (pad > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
  drawLabel(w.Org, f);
  l.Org = lastItemRect();
  drawLabel(w.Product, f);
  l.Product = lastItemRect();
  drawLabel(w.Credit, f);
  l.Credit = lastItemRect();
  ImGui::EndGroup();
}

// The form (two rows: label, field) and, in the same vertical box, the start button at the
// full width, like the end button below.
void drawControls(mainWindow& w, const guiFonts& f, a11yLayout& l) {
  if (!w.ControlsVisible) return;
  const float labelWidth = f.px(kFormLabelWidth);
  float fieldWidth = ImGui::GetContentRegionAvail().x - labelWidth;
  auto rowLabel = [&](const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::PushFont(f.Bold);
    ImGui::TextUnformatted(text);
    ImGui::PopFont();
    ImGui::SameLine(labelWidth + ImGui::GetStyle().WindowPadding.x);
  };
  rowLabel("Fachbereich");
  l.DepartmentLabel = lastItemRect();
  selectDrawn drawn;
  if (drawSelect(w.Department, "##fachbereich", fieldWidth, f, w.Focus == focusTarget::Department,
                 &drawn))
    setFocus(w, focusTarget::Department);
  l.Department = drawn.Field;
  l.DepartmentList = drawn.List;
  l.Options = std::move(drawn.Options);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetStyle().FramePadding.y);
  rowLabel("Beschreibung");
  l.DescriptionLabel = lastItemRect();
  if (drawEntry(w.Description, "##beschreibung", fieldWidth, f,
                w.Focus == focusTarget::Description))
    setFocus(w, focusTarget::Description);
  l.Description = lastItemRect();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetStyle().FramePadding.y);
  if (drawButton(w.Start, f, ImVec2(ImGui::GetContentRegionAvail().x, 0),
                 w.Focus == focusTarget::Start))
    setFocus(w, focusTarget::Start);
  if (w.Start.Visible) l.Start = lastItemRect();
}

}  // namespace

frameOutcome drawMainWindow(mainWindow& w, const guiFonts& f, const texture& logo,
                            a11yLayout* layout) {
  frameOutcome out;
  a11yLayout unused;
  a11yLayout& l = layout ? *layout : unused;
  l = a11yLayout{};
  settleFocus(w);
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  // Narrower than its minimum the window scrolls sideways instead of squeezing the grid and
  // the log area.
  const float minInner =
      f.px(static_cast<float>(kMinContentWidth)) - 2.0f * ImGui::GetStyle().WindowPadding.x;
  if (io.DisplaySize.x - 2.0f * ImGui::GetStyle().WindowPadding.x < minInner)
    ImGui::SetNextWindowContentSize(ImVec2(minInner, 0.0f));
  // Scroll bars appear only when the window is smaller than its content's minimum.
  ImGui::Begin("##main", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                   ImGuiWindowFlags_HorizontalScrollbar);
  l.Window = rectOf(ImVec2(0, 0), io.DisplaySize);
  // Top: header, separator, status, controls, progress bar, grid area.
  drawHeader(w, f, logo, l);
  ImGui::Separator();
  l.Separator = lastItemRect();
  drawLabel(w.Status, f);
  l.Status = lastItemRect();
  drawControls(w, f, l);
  if (w.Progress.Visible) {
    drawProgress(w.Progress, ImGui::GetContentRegionAvail().x, ImGui::GetTime(), f);
    l.Progress = lastItemRect();
  }

  // Bottom: end button and footer; the log area takes all the space between, at least its
  // minimum. What the grid cannot have without pushing the log below its minimum it gives up
  // (its rows scroll), down to kGridLeast.
  const ImGuiStyle& st = ImGui::GetStyle();
  const float logMin = f.px(kLogMinHeight);
  float bottom = ImGui::GetTextLineHeight() + st.ItemSpacing.y;
  if (w.End.Visible) bottom += ImGui::GetFrameHeight() + st.ItemSpacing.y;
  float gridSlack = 0.0f;  // what the grid took beyond its least
  if (w.GridAreaVisible) {
    if (w.Grid) {
      float room = ImGui::GetContentRegionAvail().y - logMin - st.ItemSpacing.y - bottom;
      const float least = std::min(f.px(kGridLeast), f.px(w.Grid->MinHeight));
      gridShown g = drawSummaryGrid(*w.Grid, f, std::max(room, least), &w.GridCursor,
                                    w.Focus == focusTarget::Grid);
      l.Grid = lastItemRect();
      l.GridCells = std::move(g.Cells);
      l.GridLegend = g.Legend;
      if (g.ClickedRow >= 0) {
        // A click puts the grid's cursor on the cell, as a click on a field focuses it.
        w.GridCursor.Row = g.ClickedRow;
        w.GridCursor.Column = g.ClickedColumn;
        setFocus(w, focusTarget::Grid);
      }
      gridSlack = g.Height - std::max(least, g.Least);
      out.Again |= g.Again;
    } else {
      drawLabel(w.GridPlaceholder, f);
      l.GridPlaceholder = lastItemRect();
    }
  }

  float logHeight = std::max(logMin, ImGui::GetContentRegionAvail().y - bottom);
  logShown lg = drawLog(*w.Log, w.LogView, &w.ScrollLogToBottom,
                        ImVec2(ImGui::GetContentRegionAvail().x, logHeight), f, w.Focus == focusTarget::Log);
  if (lg.Clicked) setFocus(w, focusTarget::Log);
  out.Again |= lg.Again;
  l.Log = lastItemRect();
  if (drawButton(w.End, f, ImVec2(ImGui::GetContentRegionAvail().x, 0),
                 w.Focus == focusTarget::End))
    setFocus(w, focusTarget::End);
  if (w.End.Visible) l.End = lastItemRect();
  drawLabel(w.Footer, f);
  l.Footer = lastItemRect();
  // What the content needs when the log and the grid are at their least.
  float used = ImGui::GetCursorPosY() - st.ItemSpacing.y + st.WindowPadding.y;
  out.MinContentHeight = used - (logHeight - logMin) - gridSlack;
  ImGui::End();
  return out;
}

void offsetLayout(a11yLayout& l, float x, float y) {
  auto move = [x, y](a11yRect& r) {
    if (r.W > 0 && r.H > 0) {
      r.X += x;
      r.Y += y;
    }
  };
  for (a11yRect* r : {&l.Window, &l.Logo, &l.Org, &l.Product, &l.Credit, &l.Separator, &l.Status,
                      &l.DepartmentLabel, &l.Department, &l.DepartmentList, &l.DescriptionLabel,
                      &l.Description, &l.Start, &l.Progress, &l.GridPlaceholder, &l.Grid,
                      &l.GridLegend, &l.Log, &l.End, &l.Footer})
    move(*r);
  for (a11yRect& r : l.Options) move(r);
  for (auto& row : l.GridCells)
    for (a11yRect& r : row) move(r);
}

}  // namespace zel
