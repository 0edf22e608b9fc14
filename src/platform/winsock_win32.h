// Winsock start-up, shared by the Windows files that open sockets or look up names.
#pragma once

namespace zel {

// Starts Winsock 2.2 once per process; safe to call from any thread, any number of times.
// Every socket function of the platform calls it before its first socket or name lookup:
// the host facts may need a socket before the HTTP and DNS libraries have started Winsock.
// Winsock then stays started until the process ends. When start-up fails, the socket calls
// that follow fail with WSANOTINITIALISED and report that text.
void ensureWinsock();

}  // namespace zel
