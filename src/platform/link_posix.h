// How the Linux facts of an interface are read, apart from the system calls, for tests.
#pragma once

#include <optional>
#include <string>

#include "platform/link.h"

namespace zel {

// The default gateway of interface ifname from /proc/net/route (the IPv4 table): the lowest
// metric's next hop, in dotted form.
std::optional<std::string> ipv4GatewayFrom(const std::string& procNetRoute, const std::string& ifname);
// The same from /proc/net/ipv6_route; a link-local next hop gets "%" + ifname.
std::optional<std::string> ipv6GatewayFrom(const std::string& procNetIPv6Route, const std::string& ifname);

// The kind of an interface from its hardware type (ARPHRD_*), its driver's name and the
// DEVTYPE of its uevent ("wlan", "wwan"; empty when unknown).
LinkKind linkKindOf(int arphrd, const std::string& driver, const std::string& devtype, bool wireless);

}  // namespace zel
