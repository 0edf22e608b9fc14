#include "gui/clipboard.h"

namespace zel {

// X11 selections carry text with plain "\n" line ends.
std::string clipboardText(std::string_view text) { return std::string(text); }

}  // namespace zel
