/*
 * Repairs invalid UTF-8 first, then replaces each NUL, which is itself valid UTF-8 and needs its
 * own pass.
 */
#include "gui/clipboard.h"

#include "base/text.h"

namespace zel {

std::string clipboardCharacters(std::string_view text) {
  std::string valid = replaceInvalidUTF8(text);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    if (c == '\0') {
      out += kReplacementChar;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace zel
