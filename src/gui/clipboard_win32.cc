#include "gui/clipboard.h"

namespace zel {

// In the standard clipboard format CF_UNICODETEXT each line ends with a carriage return and
// line feed; the windowing library hands the text over as it gets it, so the conversion is
// done here. Notepad and older edit controls show a lone "\n" as no line break at all.
std::string clipboardText(std::string_view raw) {
  const std::string text = clipboardCharacters(raw);
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace zel
