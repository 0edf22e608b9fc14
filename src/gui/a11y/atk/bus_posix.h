// Whether this session offers an accessibility bus, from the environment and the file system
// alone: the adapter decides by it whether to ask the bus at all, and the window whether to
// load the accessibility libraries. Nothing here calls into them.
#pragma once

#include <string>

namespace zel {

// The session bus this process would use ("" for none): its address given, or the per-user
// bus socket in XDG_RUNTIME_DIR, which libdbus also falls back to.
std::string sessionBusAddress();

// False when NO_AT_BRIDGE is "1" (the switch GTK programs honour as well) or when there is
// neither a session bus nor the accessibility bus's own address (AT_SPI_BUS_ADDRESS).
bool accessibilityBusOffered();

}  // namespace zel
