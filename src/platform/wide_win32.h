// UTF-8 <-> UTF-16 for the Windows platform files: every path, environment value and command
// line crosses the Windows API as UTF-16; the rest of the program speaks UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// Invalid UTF-8 becomes U+FFFD; an unpaired surrogate becomes U+FFFD on the way back.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The text of a Windows error code (GetLastError, WSAGetLastError) in lower case, without the
// trailing period and line break, as the POSIX files give strerror's text.
std::string winErrorText(unsigned long code);

}  // namespace zel
