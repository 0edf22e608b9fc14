#include "platform/utf8_locale.h"

namespace zel {

// libcurl's IDN conversion on Windows goes from UTF-8 to UTF-16 and through IdnToAscii, which
// do not depend on the C runtime's locale.
void withUTF8Locale(const std::function<void()>& fn) { fn(); }

}  // namespace zel
