// Winsock start-up, shared by the Windows files that open sockets or look up names.
#pragma once

#include <string>

namespace zel {

// Starts Winsock 2.2 once per process; safe to call from any thread, any number of times.
// Every socket function of the platform calls it before its first socket or name lookup:
// the host facts may need a socket before the HTTP and DNS libraries have started Winsock.
// Winsock then stays started until the process ends. When start-up fails, the socket calls
// that follow fail with WSANOTINITIALISED and report that text.
void ensureWinsock();

}  // namespace zel

struct sockaddr;

namespace zel {

// The address of an IPv4 or IPv6 socket address in canonical text form (dotted decimal, or
// RFC 5952 without a zone); "" for any other family.
std::string addrText(const sockaddr* sa);

}  // namespace zel
