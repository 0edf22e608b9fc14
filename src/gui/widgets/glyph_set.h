// Which characters the window draws, so that the font atlas holds the glyphs in use rather
// than every glyph of the embedded faces. Characters outside the Basic Multilingual Plane
// never get a glyph (the toolkit's characters are 16 bits wide): they show the replacement
// box like every character the faces lack.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace zel {

// A set of code points of the Basic Multilingual Plane.
struct glyphSet {
  std::vector<uint64_t> Bits = std::vector<uint64_t>(0x10000 / 64, 0);
  bool has(char32_t c) const { return c < 0x10000 && (Bits[c >> 6] >> (c & 63)) & 1; }
  void add(char32_t c) {
    if (c < 0x10000) Bits[c >> 6] |= uint64_t{1} << (c & 63);
  }
};

// Characters that may join the atlas beyond its first set. Texts from outside (target labels,
// log lines) could otherwise grow it to every glyph of the faces, a texture too large for some
// graphics cards at high scales; past the limit characters show the replacement box.
inline constexpr size_t kMaxAddedGlyphs = 2048;

// The characters asked for, split into those already settled (in the atlas, or known to be
// in no embedded face) and those still to be looked at.
struct glyphNeeds {
  glyphSet Settled;
  std::vector<char32_t> Pending;
  size_t Added = 0;  // characters resolve put into `wanted` so far

  // Notes the characters of text that are not settled yet. ASCII and invalid bytes are
  // skipped (the atlas always holds ASCII; ImGui draws invalid bytes as the replacement).
  void note(std::string_view text);
  // Settles the pending characters: those `covered` reports go into `wanted`, at most
  // kMaxAddedGlyphs in all. True when `wanted` grew, that is when the atlas must be built
  // again.
  bool resolve(glyphSet& wanted, const std::function<bool(char32_t)>& covered);
};

}  // namespace zel
