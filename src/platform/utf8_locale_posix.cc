#include <locale.h>

#include "platform/utf8_locale.h"

namespace zel {
namespace {

// Made once and kept for the life of the process; null when the system has no UTF-8 locale.
locale_t utf8Ctype() {
  static const locale_t l = [] {
    locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!made) made = ::newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return made;
  }();
  return l;
}

// Puts the thread's previous locale back however fn leaves.
struct ThreadLocale {
  explicit ThreadLocale(locale_t l) : old(::uselocale(l)) {}
  ~ThreadLocale() { ::uselocale(old); }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  locale_t old;
};

}  // namespace

void withUTF8Locale(const std::function<void()>& fn) {
  locale_t l = utf8Ctype();
  if (!l) {
    fn();
    return;
  }
  ThreadLocale scope(l);
  fn();
}

}  // namespace zel
