// How the Windows facts of an interface are read, apart from the system's answers, for tests.
#pragma once

#include <string>

#include "platform/link.h"

namespace zel {

struct wlanApi;

// The kind of an adapter from its IANA interface type, its NDIS physical medium (-1 unknown)
// and its tunnel type (0 for none).
LinkKind linkKindOfWindows(unsigned long ifType, int physicalMedium, unsigned long tunnelType);

// localLinkFacts with the WLAN functions given (nullptr: no Wi-Fi facts).
linkFacts localLinkFactsWith(const std::string& sourceIP, const wlanApi* wlan);

// The parts of the current user's Internet settings the log names: the automatic configuration
// address, and host:port of the fixed proxy for HTTPS, else HTTP, else all protocols.
systemProxy proxyFromIESetting(const std::string& autoConfigURL, const std::string& proxyList);

}  // namespace zel
