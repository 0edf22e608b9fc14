/*
 * Checks the sizes and padding that fitForTexture yields for a table of images and card limits,
 * then the side lengths of the atlas built at three display scales. Both tests work on pixels in
 * memory, so no window or graphics card is needed.
 */
#include <gtest/gtest.h>

#include "gui/widgets/toolkit.h"

namespace zel {
namespace {

// Every byte is 200, alpha included, so image pixels stand apart from padding, whose alpha is 0.
rgbaImage opaque(int w, int h) {
  rgbaImage img{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 4, 200)};
  return img;
}

// What OpenGL 1.1 takes: power-of-two sides no larger than its limit. The logo is 1965 x 622.
TEST(TextureFit, PowerOfTwoSidesWithinTheLimit) {
  struct row {
    const char* Name;
    int W, H;
    bool AnySize;
    int MaxSide;
    int TexW, TexH, ImgW, ImgH;
  };
  // Scaling rounds the shorter side: 622 * 1024 / 1965 gives 324, padded to 512; 30 * 64 / 100
  // gives 19, padded to 32.
  const row rows[] = {
      {"any size, fits", 1965, 622, true, 16384, 1965, 622, 1965, 622},
      {"padded to powers of two", 1965, 622, false, 16384, 2048, 1024, 1965, 622},
      {"already powers of two", 64, 32, false, 1024, 64, 32, 64, 32},
      {"scaled to the limit, then padded", 1965, 622, false, 1024, 1024, 512, 1024, 324},
      {"scaled to the limit, any size", 1965, 622, true, 1024, 1024, 324, 1024, 324},
      {"tall image", 30, 100, false, 64, 32, 64, 19, 64},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.Name);
    textureImage t = fitForTexture(opaque(r.W, r.H), r.AnySize, r.MaxSide);
    // These must stop the test on a mismatch, because alpha() below indexes Pixels using the
    // expected width.
    ASSERT_EQ(t.Image.W, r.TexW);
    ASSERT_EQ(t.Image.H, r.TexH);
    ASSERT_EQ(t.Image.Pixels.size(), static_cast<size_t>(r.TexW) * r.TexH * 4);
    EXPECT_FLOAT_EQ(t.U, static_cast<float>(r.ImgW) / r.TexW);
    EXPECT_FLOAT_EQ(t.V, static_cast<float>(r.ImgH) / r.TexH);
    auto alpha = [&](int x, int y) {
      return t.Image.Pixels[(static_cast<size_t>(y) * r.TexW + x) * 4 + 3];
    };
    EXPECT_EQ(alpha(0, 0), 200);
    EXPECT_EQ(alpha(r.ImgW - 1, r.ImgH - 1), 200);
    if (r.ImgW < r.TexW) {
      EXPECT_EQ(alpha(r.ImgW, 0), 0);  // the padding is transparent
    }
    if (r.ImgH < r.TexH) {
      EXPECT_EQ(alpha(0, r.ImgH), 0);
    }
  }
}

// The font atlas goes to the card as it is: its sides must be powers of two as well.
TEST(TextureFit, FontAtlasSidesArePowersOfTwo) {
  // The atlas is read back through ImGui::GetIO, which needs a current context.
  ImGui::CreateContext();
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    guiFonts f;
    ASSERT_TRUE(buildFonts(f, scale));
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    // Clearing the lowest set bit leaves 0 only for a power of two: 512 & 511 is 0, 768 & 767 is
    // 512.
    EXPECT_EQ(w & (w - 1), 0) << w;
    EXPECT_EQ(h & (h - 1), 0) << h;
  }
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace zel
