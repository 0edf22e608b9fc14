/*
 * Queues the non-ASCII characters of drawn text, then moves those a face covers into the wanted
 * set, whose growth tells the caller to rebuild the atlas.
 */
#include "gui/widgets/glyph_set.h"

#include "base/text.h"

namespace zel {

void glyphNeeds::note(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    size_t n = decodeUTF8(text, i, &cp);
    if (n == 0) {
      ++i;
      continue;
    }
    i += n;
    if (cp >= 0x10000 || Settled.has(cp)) continue;
    Settled.add(cp);  // noted once; resolve decides about it
    Pending.push_back(cp);
  }
}

bool glyphNeeds::resolve(glyphSet& wanted, const std::function<bool(char32_t)>& covered) {
  bool grew = false;
  for (char32_t cp : Pending) {
    // A character turned down here stays in Settled, so note does not queue it again.
    if (Added >= kMaxAddedGlyphs || wanted.has(cp) || !covered(cp)) continue;
    wanted.add(cp);
    ++Added;
    grew = true;
  }
  Pending.clear();
  return grew;
}

}  // namespace zel
