// Contrast of the theme's colours, by the WCAG 2.1 relative luminance formula: text 4.5:1
// against what it is drawn on, control borders 3:1 against the window.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <imgui_internal.h>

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

ImVec4 blend(const ImVec4& fg, const ImVec4& bg, double a) {
  auto mix = [a](float f, float b) { return static_cast<float>(a * f + (1.0 - a) * b); };
  return ImVec4(mix(fg.x, bg.x), mix(fg.y, bg.y), mix(fg.z, bg.z), 1.0f);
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
    double Strength;  // text keeps a margin: its ratio holds at 95 % of the colour
  };
  const row rows[] = {
      {"warning text on the window", emphasisColor(Emphasis::Warning), window, 4.5, 0.95},
      {"success text on the window", emphasisColor(Emphasis::Success), window, 4.5, 0.95},
      {"danger text on the window", emphasisColor(Emphasis::Danger), window, 4.5, 0.95},
      {"standard text on the window", emphasisColor(Emphasis::Standard), window, 4.5, 0.95},
      // Placeholders show in the enabled (white) fields only.
      {"placeholder in a field", c[ImGuiCol_TextDisabled], field, 4.5, 0.95},
      {"field border against the window", c[ImGuiCol_Border], window, 3.0, 1.0},
  };
  for (const row& r : rows) {
    double ratio = contrast(blend(r.Fg, r.Bg, r.Strength), r.Bg);
    EXPECT_GE(ratio, r.Least) << r.Name << ": " << ratio;
  }
  ImGui::DestroyContext();
}

// Text drawn with anti-aliasing is lighter than its colour: a glyph's pixels are its colour
// blended with what is behind by how much of the pixel the stroke covers, and only the darkest
// of them carry the stroke's contrast. The darkest pixel of a text as the renderers draw it:
// the line from a whole pixel, each glyph's quad where the advances put it (between pixels),
// its columns sampling the font atlas (two samples per pixel across) with linear filtering;
// rows fall on whole pixels.
double drawnCoverage(const ImFont* font, const char* text) {
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&px, &w, &h);
  double most = 0, pen = 0;
  for (const char* p = text; *p;) {
    unsigned int c = 0;
    p += ImTextCharFromUtf8(&c, p, nullptr);
    const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c));
    if (!g) continue;
    if (g->Visible) {
      const double left = pen + g->X0, right = pen + g->X1;
      const double u0 = g->U0 * w, perPixel = (g->U1 - g->U0) * w / (right - left);
      const int y0 = static_cast<int>(std::lround(g->V0 * h)), y1 = static_cast<int>(std::lround(g->V1 * h));
      const int x0 = static_cast<int>(std::lround(g->U0 * w)), x1 = static_cast<int>(std::lround(g->U1 * w));
      auto texel = [&](int y, int x) { return x < x0 || x >= x1 ? 0.0 : px[y * w + x] / 255.0; };
      for (int col = static_cast<int>(std::floor(left)); col <= static_cast<int>(std::ceil(right)); ++col) {
        const double centre = col + 0.5;
        if (centre < left || centre > right) continue;
        const double t = u0 + (centre - left) * perPixel - 0.5;
        const int k = static_cast<int>(std::floor(t));
        const double f = t - k;
        for (int y = y0; y < y1; ++y) most = std::max(most, (1 - f) * texel(y, k) + f * texel(y, k + 1));
      }
    }
    pen += g->AdvanceX;
  }
  return most;
}


// The texts that must reach 4.5:1, as the window draws them at scale 1 and 1.5: the darkest
// pixels of the drawn glyphs, not only the theme's colour.
TEST(ThemeContrast, DrawnTextReachesItsRatio) {
  for (float scale : {1.0f, 1.5f}) {
    ImGui::CreateContext();
    applyTheme(scale);
    guiFonts f;
    ASSERT_TRUE(buildFonts(f, scale));
    const ImVec4* c = ImGui::GetStyle().Colors;
    const ImVec4 window = c[ImGuiCol_WindowBg], field = c[ImGuiCol_FrameBg];
    struct row {
      const char* Name;
      ImVec4 Fg, Bg;
      const char* Text;
    };
    const row rows[] = {
        {"placeholder in a field", c[ImGuiCol_TextDisabled], field, "Kurze Beschreibung (optional)"},
        {"placeholder of the drop-down", c[ImGuiCol_TextDisabled], field, "Fachbereich wählen"},
        {"standard text on the window", emphasisColor(Emphasis::Standard), window, "Fachbereich"},
        {"warning text on the window", emphasisColor(Emphasis::Warning), window, "Fachbereich"},
        {"success text on the window", emphasisColor(Emphasis::Success), window, "Fachbereich"},
        {"danger text on the window", emphasisColor(Emphasis::Danger), window, "Fachbereich"},
    };
    for (const row& r : rows) {
      double cover = drawnCoverage(f.Regular, r.Text);
      double ratio = contrast(blend(r.Fg, r.Bg, cover), r.Bg);
      EXPECT_GE(ratio, 4.5) << r.Name << " at scale " << scale << ": " << ratio << " (darkest pixel "
                            << cover << " of the colour)";
    }
    ImGui::DestroyContext();
  }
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
