// Text for the system clipboard in the form the platform's programs expect of it.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// The window's text (UTF-8, lines ending in "\n") as it goes to the clipboard: valid UTF-8 in
// every case (each byte that is not becomes U+FFFD), with U+FFFD for a NUL too, since the
// clipboard takes the text up to the first NUL only (a target's label from the portal may hold
// one); lines unchanged where text lines end in "\n", with "\r\n" where the clipboard's text
// format asks for that.
std::string clipboardText(std::string_view text);

// The platform-free part of that: invalid UTF-8 and NUL each turned into U+FFFD.
std::string clipboardCharacters(std::string_view text);

}  // namespace zel
