#include "platform/winsock_win32.h"

#include <winsock2.h>

#include <mutex>

namespace zel {

void ensureWinsock() {
  static std::once_flag once;
  // Never paired with WSACleanup: detached lookups may still be running at exit, and the
  // libraries that start Winsock themselves only add to its reference count.
  std::call_once(once, [] {
    WSADATA data;
    (void)::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

}  // namespace zel
