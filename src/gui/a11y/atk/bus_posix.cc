/*
 * Reads the environment afresh on each call and never connects, so a returned address may have no
 * listener.
 */
#include "gui/a11y/atk/bus_posix.h"

#include <sys/stat.h>

#include <cstdlib>

namespace zel {

std::string sessionBusAddress() {
  // Set but empty counts as unset and falls through to the socket.
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
    std::string path = std::string(dir) + "/bus";
    struct stat st{};
    if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + path;
  }
  return {};
}

bool accessibilityBusOffered() {
  // Exactly "1" refuses; "0" or "true" go on to the address checks.
  if (const char* no = std::getenv("NO_AT_BRIDGE"); no && std::string(no) == "1") return false;
  const char* direct = std::getenv("AT_SPI_BUS_ADDRESS");
  return (direct && *direct) || !sessionBusAddress().empty();
}

}  // namespace zel
