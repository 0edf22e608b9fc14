// Locale-bound text conversions of libraries, pinned to UTF-8.
#pragma once

#include <functional>

namespace zel {

// Runs fn with the calling thread's character type set to UTF-8. Some libraries read text "in
// the locale's encoding" (libcurl's IDN conversion through libidn2 does), and this program
// never sets a locale: in the default "C" locale every byte beyond ASCII would be refused.
// POSIX: a thread-local C.UTF-8 LC_CTYPE for the call, the process locale stays as it is.
// Windows: the libraries there take UTF-8 or UTF-16 text whatever the locale; fn just runs.
void withUTF8Locale(const std::function<void()>& fn);

}  // namespace zel
