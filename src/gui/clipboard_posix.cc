#include "gui/clipboard.h"

namespace zel {

// X11 selections carry UTF8_STRING with plain "\n" line ends; a receiver may refuse or cut text
// that is not valid UTF-8.
std::string clipboardText(std::string_view text) { return clipboardCharacters(text); }

}  // namespace zel
