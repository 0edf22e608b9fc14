#include "gui/widgets/glyph_set.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

TEST(GlyphSet, NotesEachCharacterOnceAndKeepsWhatAFaceHas) {
  glyphNeeds needs;
  needs.note("plain ASCII");
  EXPECT_TRUE(needs.Pending.empty());
  // "€Łω", a character beyond 16 bits (never drawn from a face), broken UTF-8, then "Ł" again.
  needs.note("€Łω \xF0\x9F\x98\x80 \xC3 Ł");
  EXPECT_EQ(needs.Pending, (std::vector<char32_t>{0x20AC, 0x141, 0x3C9}));
  glyphSet wanted;
  wanted.add(0x20AC);  // already in the atlas
  auto covered = [](char32_t c) { return c != 0x3C9; };
  EXPECT_TRUE(needs.resolve(wanted, covered));
  EXPECT_TRUE(wanted.has(0x141));
  EXPECT_FALSE(wanted.has(0x3C9));
  EXPECT_TRUE(needs.Pending.empty());
  // Settled characters are not looked at again, so nothing asks for another build.
  needs.note("Łω€");
  EXPECT_TRUE(needs.Pending.empty());
  needs.note("漢");
  EXPECT_FALSE(needs.resolve(wanted, [](char32_t) { return false; }));
}

TEST(GlyphSet, TheAtlasGrowsOnlySoFar) {
  glyphNeeds needs;
  glyphSet wanted;
  std::string many;
  for (char32_t c = 0x4E00; c < 0x4E00 + kMaxAddedGlyphs + 10; ++c) {  // three bytes each
    many += static_cast<char>(0xE0 | (c >> 12));
    many += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    many += static_cast<char>(0x80 | (c & 0x3F));
  }
  needs.note(many);
  EXPECT_TRUE(needs.resolve(wanted, [](char32_t) { return true; }));
  EXPECT_EQ(needs.Added, kMaxAddedGlyphs);
  EXPECT_TRUE(wanted.has(0x4E00));
  EXPECT_FALSE(wanted.has(0x4E00 + kMaxAddedGlyphs));
  needs.note("Ω");
  EXPECT_FALSE(needs.resolve(wanted, [](char32_t) { return true; }));
}

}  // namespace
}  // namespace zel
