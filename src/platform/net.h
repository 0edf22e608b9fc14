// Sockets and the system resolver, with time limits.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/err.h"

namespace zel {

// Local address the system would use toward host:port (UDP connect; nothing is sent).
// The time limit also covers resolving a host name. Empty text on any failure.
std::string udpLocalAddressToward(const std::string& host, int port, std::chrono::milliseconds limit);

// Opens a TCP connection to an address literal and port and closes it at once.
// The error text is the platform's ("connect: connection refused", "i/o timeout", ...).
Err tcpConnectClose(const std::string& ip, int port, std::chrono::milliseconds limit);

// All addresses of name from the operating system's resolver, within the limit.
Result<std::vector<std::string>> resolveSystem(const std::string& name, std::chrono::milliseconds limit);

}  // namespace zel
