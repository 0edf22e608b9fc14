#include <cstdio>

#include "platform/process.h"

namespace zel {

// Windows ends processes with NTSTATUS codes (0xC0000135 for a missing DLL); in decimal they
// are unreadable and a search for the documented code would miss them, so they go out in hex.
std::string exitStatusText(unsigned long status) {
  if (status >= 65536) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", status);
    return std::string("exit status ") + buf;
  }
  return "exit status " + std::to_string(status);
}

}  // namespace zel
