// The font atlas: DejaVu Sans and Sans Bold from the bytes built into the executable,
// rasterised at the display scale, with the glyphs of the characters the window draws.
//
// ImGui 1.86 rasterises every glyph of its ranges up front. All that DejaVu covers (about
// 5,400 characters per face, three faces) costs a third of a second at start and a texture of
// 2048 x 2048 pixels at scale 1, four times that at 1.5; the texts shown use a few hundred.
// So the atlas starts with Latin-1, Latin Extended-A, general punctuation, the euro sign and
// arrows, and is built again, between two frames, when a text brings a character that a face
// has but the atlas lacks. A character that no face has is drawn as a replacement box.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui.h>

#include "base/embedded.h"
#include "gui/widgets/glyph_set.h"
#include "gui/widgets/toolkit.h"

// stb_truetype as ImGui carries it, compiled privately here (ImGui keeps its own copy
// static): it answers which characters the faces have.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zel {
namespace {

constexpr float kFontSize = 15.0f;
// The replacement box lives at code point 1: a control character that no face draws, and a
// low one, so the per-font lookup tables stay small.
constexpr ImWchar kBoxChar = 0x0001;

// Always in the atlas. The rest comes when a text needs it.
constexpr ImWchar kBaseRanges[] = {
    0x0020, 0x00FF,  // Basic Latin + Latin-1 (umlauts, "·", "ß")
    0x0100, 0x017F,  // Latin Extended-A
    0x2010, 0x2027,  // dashes, quotes, "•", "…"
    0x20AC, 0x20AC,  // "€"
    0x2190, 0x2193,  // arrows
    0,
};

struct face {
  std::string_view Bytes;
  stbtt_fontinfo Info{};
  bool Ready = false;
};

// UI thread only, like everything of ImGui.
struct atlasState {
  face Regular, Bold;
  glyphNeeds Needs;
  glyphSet Wanted;
  ImVector<ImWchar> Ranges;  // must outlive the atlas build that reads it
  unsigned long long Builds = 0;
};

atlasState& state() {
  static atlasState s = [] {
    atlasState a;
    // The first set is in every atlas: nothing to look at when a text uses it.
    for (const ImWchar* r = kBaseRanges; r[0]; r += 2)
      for (char32_t c = r[0]; c <= r[1]; ++c) {
        a.Wanted.add(c);
        a.Needs.Settled.add(c);
      }
    return a;
  }();
  return s;
}

void openFace(face& f, std::string_view name) {
  if (f.Ready) return;
  f.Bytes = embeddedGUIFile(name);
  if (f.Bytes.empty()) return;
  const auto* data = reinterpret_cast<const unsigned char*>(f.Bytes.data());
  f.Ready = stbtt_InitFont(&f.Info, data, stbtt_GetFontOffsetForIndex(data, 0)) != 0;
}

bool faceHas(face& f, char32_t c) {
  return f.Ready && stbtt_FindGlyphIndex(&f.Info, static_cast<int>(c)) != 0;
}

// U+FFFD is left out on purpose: ImGui draws invalid UTF-8 and characters beyond 16 bits as
// U+FFFD, and those must show the box as well.
bool anyFaceHas(char32_t c) {
  atlasState& s = state();
  return c != 0xFFFD && (faceHas(s.Regular, c) || faceHas(s.Bold, c));
}

ImFont* addFace(const face& f, float size, bool merge) {
  if (!f.Ready) return nullptr;
  ImFontConfig cfg;
  // The bytes live in the executable's read-only data; the atlas must not free them. Bytes it
  // is not to own it copies (0.7 MB per font added, every page of the face read), so they are
  // handed over as its own, which it takes as they are, and marked as not its own right after.
  cfg.FontDataOwnedByAtlas = true;
  cfg.OversampleH = 2;
  cfg.OversampleV = 1;
  cfg.MergeMode = merge;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFont* font = atlas->AddFontFromMemoryTTF(const_cast<char*>(f.Bytes.data()),
                                             static_cast<int>(f.Bytes.size()), size, &cfg,
                                             state().Ranges.Data);
  atlas->ConfigData.back().FontDataOwnedByAtlas = false;
  return font;
}

struct boxGlyph {
  int Rect = -1;
  int Thickness = 1;
};

// Reserves the replacement box of a font of `size` pixels: an outlined rectangle about the
// height of a capital letter, standing on the baseline, and makes it the font's fallback.
boxGlyph reserveBox(ImFont* font, const face& f, float size) {
  int w = std::max(3, static_cast<int>(std::lround(size * 0.45f)));
  int h = std::max(4, static_cast<int>(std::lround(size * 0.62f)));
  int gap = std::max(1, static_cast<int>(std::lround(size * 0.08f)));
  float ascent = size * 0.8f;
  if (f.Ready) {
    // The baseline as ImGui places it: the face's ascent, scaled like its glyphs.
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(&f.Info, &a, &d, &g);
    ascent = std::floor(a * stbtt_ScaleForPixelHeight(&f.Info, size) + 1.0f);
  }
  boxGlyph b;
  b.Thickness = std::max(1, static_cast<int>(std::lround(size / 15.0f)));
  b.Rect = ImGui::GetIO().Fonts->AddCustomRectFontGlyph(
      font, kBoxChar, w, h, static_cast<float>(w + 2 * gap),
      ImVec2(static_cast<float>(gap), std::round(ascent) - static_cast<float>(h)));
  font->FallbackChar = kBoxChar;
  return b;
}

void drawBox(ImFontAtlas* atlas, const boxGlyph& b, unsigned char* px, int texW) {
  const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(b.Rect);
  if (!r || !r->IsPacked()) return;
  for (int y = 0; y < r->Height; ++y)
    for (int x = 0; x < r->Width; ++x) {
      bool edge = x < b.Thickness || y < b.Thickness || x >= r->Width - b.Thickness ||
                  y >= r->Height - b.Thickness;
      px[(r->Y + y) * texW + r->X + x] = edge ? 255 : 0;
    }
}

void buildRanges() {
  atlasState& s = state();
  ImFontGlyphRangesBuilder b;
  for (size_t word = 0; word < s.Wanted.Bits.size(); ++word) {
    uint64_t bits = s.Wanted.Bits[word];
    for (int bit = 0; bits != 0 && bit < 64; ++bit)
      if ((bits >> bit) & 1) b.AddChar(static_cast<ImWchar>(word * 64 + bit));
  }
  s.Ranges.clear();
  b.BuildRanges(&s.Ranges);
}

}  // namespace

std::string_view embeddedGUIFile(std::string_view name) {
  for (const EmbeddedFile& f : embeddedGUIFiles())
    if (f.name == name) return f.data;
  return {};
}

bool buildFonts(guiFonts& fonts, float scale) {
  atlasState& s = state();
  openFace(s.Regular, "DejaVuSans.ttf");
  openFace(s.Bold, "DejaVuSans-Bold.ttf");
  buildRanges();

  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->Clear();
  fonts.Scale = scale;
  fonts.Generation = ++s.Builds;
  const float size = kFontSize * scale, cellSize = kCellTextSize * scale;
  std::vector<boxGlyph> boxes;
  auto withBox = [&](ImFont* f, float px) {
    if (f) boxes.push_back(reserveBox(f, s.Regular, px));
    return f;
  };
  fonts.Regular = withBox(addFace(s.Regular, size, false), size);
  // Bold and the cells take the few glyphs the bold face lacks from the regular one.
  fonts.Bold = withBox(addFace(s.Bold, size, false), size);
  if (fonts.Bold) addFace(s.Regular, size, true);
  fonts.Cell = withBox(addFace(s.Bold, cellSize, false), cellSize);
  if (fonts.Cell) addFace(s.Regular, cellSize, true);
  if (!fonts.Regular) {
    // Without the embedded faces fall back to ImGui's own (ASCII only) rather than no text.
    ImFontConfig cfg;
    cfg.SizePixels = 13.0f * scale;
    fonts.Regular = atlas->AddFontDefault(&cfg);
  }
  if (!fonts.Bold) fonts.Bold = fonts.Regular;
  if (!fonts.Cell) fonts.Cell = fonts.Bold;
  if (!atlas->Build()) return false;

  unsigned char* px = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsAlpha8(&px, &w, &h);
  for (const boxGlyph& b : boxes) drawBox(atlas, b, px, w);
  // The fonts keep their glyphs; what they were built from (the fonts' settings, the rectangles
  // of the boxes) is not needed again: the next build starts from the embedded faces.
  atlas->ClearInputData();
  return true;
}

void noteGlyphs(std::string_view text) { state().Needs.note(text); }

bool glyphsMissing() {
  atlasState& s = state();
  if (s.Needs.Pending.empty()) return false;
  return s.Needs.resolve(s.Wanted, anyFaceHas);
}

}  // namespace zel
