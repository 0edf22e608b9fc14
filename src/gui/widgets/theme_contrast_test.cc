// Contrast of the theme's colours, by the WCAG 2.1 relative luminance formula: text 4.5:1
// against what it is drawn on, control borders 3:1 against the window.
#include <cmath>

#include <gtest/gtest.h>

#include "gui/widgets/grid_model.h"
#include "gui/widgets/toolkit.h"

namespace zel {
namespace {

double channel(float c) {
  // The colour as the renderer puts it on screen: one byte per channel.
  double s = std::round(c * 255.0) / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(const ImVec4& c) {
  return 0.2126 * channel(c.x) + 0.7152 * channel(c.y) + 0.0722 * channel(c.z);
}

double contrast(const ImVec4& a, const ImVec4& b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ImVec4 fromRGB(rgb c) { return ImVec4(c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, 1.0f); }

TEST(ThemeContrast, TextAndBordersReachTheirRatios) {
  ImGui::CreateContext();
  applyTheme(1.0f);
  const ImVec4* c = ImGui::GetStyle().Colors;
  const ImVec4 window = c[ImGuiCol_WindowBg], field = c[ImGuiCol_FrameBg];
  struct row {
    const char* Name;
    ImVec4 Fg, Bg;
    double Least;
  };
  const row rows[] = {
      {"warning text on the window", emphasisColor(Emphasis::Warning), window, 4.5},
      {"success text on the window", emphasisColor(Emphasis::Success), window, 4.5},
      {"danger text on the window", emphasisColor(Emphasis::Danger), window, 4.5},
      {"standard text on the window", emphasisColor(Emphasis::Standard), window, 4.5},
      // Placeholders show in the enabled (white) fields only.
      {"placeholder in a field", c[ImGuiCol_TextDisabled], field, 4.5},
      {"field border against the window", c[ImGuiCol_Border], window, 3.0},
  };
  for (const row& r : rows) {
    double ratio = contrast(r.Fg, r.Bg);
    EXPECT_GE(ratio, r.Least) << r.Name << ": " << ratio;
  }
  ImGui::DestroyContext();
}

// The grid's cell colours are fixed: their text keeps 4.5:1 against its fill.
TEST(ThemeContrast, GridCellTextOnItsFill) {
  for (int level : {0, 1, 2, 3}) {
    cellColors k = cellColorsFor(level);
    double ratio = contrast(fromRGB(k.Text), fromRGB(k.Fill));
    EXPECT_GE(ratio, 4.5) << "level " << level << ": " << ratio;
  }
}

}  // namespace
}  // namespace zel
