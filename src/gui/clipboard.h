// Text for the system clipboard in the form the platform's programs expect of it.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// The window's text (UTF-8, lines ending in "\n") as it goes to the clipboard: unchanged where
// text lines end in "\n", with "\r\n" where the clipboard's text format asks for that.
std::string clipboardText(std::string_view text);

}  // namespace zel
