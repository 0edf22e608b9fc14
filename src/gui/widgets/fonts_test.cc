#include <gtest/gtest.h>

#include <cmath>

#include "gui/widgets/toolkit.h"

namespace zel {
namespace {

// The atlas alone, without a window: ImGui builds it on the processor.
TEST(Fonts, AtlasTakesNotedCharactersAndBoxesTheRest) {
  ImGui::CreateContext();
  guiFonts f;
  ASSERT_TRUE(buildFonts(f, 1.5f));
  EXPECT_FLOAT_EQ(f.Regular->FontSize, 22.5f);  // rasterised at the scaled size
  EXPECT_FLOAT_EQ(f.Cell->FontSize, 21.0f);
  EXPECT_NE(f.Regular->FindGlyphNoFallback(u'ä'), nullptr);
  EXPECT_NE(f.Bold->FindGlyphNoFallback(u'€'), nullptr);
  EXPECT_NE(f.Regular->FindGlyphNoFallback(u'Ł'), nullptr);  // Latin Extended-A
  EXPECT_EQ(f.Regular->FindGlyphNoFallback(u'ω'), nullptr);  // not asked for yet
  const ImFontGlyph* box = f.Regular->FindGlyph(u'ω');
  EXPECT_NE(box, f.Regular->FindGlyph(u'?'));
  EXPECT_EQ(box->Codepoint, 1u);

  // Characters of the first set never ask for another build.
  noteGlyphs("Grüße — 5 € · „Test“ …");
  EXPECT_FALSE(glyphsMissing());
  noteGlyphs("Łódź „Ω€✓“ ω 漢");
  EXPECT_TRUE(glyphsMissing());
  ASSERT_TRUE(buildFonts(f, 1.5f));
  for (ImFont* font : {f.Regular, f.Bold, f.Cell})
    for (ImWchar c : {u'Ł', u'ó', u'ź', u'Ω', u'ω', u'✓', u'„', u'“'}) {
      SCOPED_TRACE(static_cast<int>(c));
      EXPECT_NE(font->FindGlyphNoFallback(c), nullptr);
    }
  // No face has "漢": it stays the box, and asking again builds nothing.
  EXPECT_EQ(f.Regular->FindGlyph(u'漢'), f.Regular->FallbackGlyph);
  EXPECT_EQ(f.Regular->FallbackGlyph->Codepoint, 1u);
  noteGlyphs("漢 Łódź");
  EXPECT_FALSE(glyphsMissing());

  // The box is an outline: solid edge, empty middle.
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&px, &w, &h);
  const ImFontGlyph* g = f.Regular->FallbackGlyph;
  int x0 = static_cast<int>(std::lround(g->U0 * w)), x1 = static_cast<int>(std::lround(g->U1 * w));
  int y0 = static_cast<int>(std::lround(g->V0 * h)), y1 = static_cast<int>(std::lround(g->V1 * h));
  ASSERT_GT(x1 - x0, 4);
  ASSERT_GT(y1 - y0, 6);
  EXPECT_EQ(px[((y0 + y1) / 2) * w + x0], 255);
  EXPECT_EQ(px[y0 * w + (x0 + x1) / 2], 255);
  EXPECT_EQ(px[((y0 + y1) / 2) * w + (x0 + x1) / 2], 0);
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace zel
