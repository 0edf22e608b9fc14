// Winsock's default set holds 64 sockets; the DNS client asks for at most 16, this leaves room.
#define FD_SETSIZE 256

#include <winsock2.h>
#include <windows.h>

#include <algorithm>

#include "platform/socket_wait.h"
#include "platform/winsock_win32.h"

namespace zel {

// select rather than WSAPoll: before Windows 10 2004, WSAPoll does not report a failed
// connect at all, while select shows it in the exception set.
int waitSockets(std::vector<SocketWait>& socks, std::chrono::milliseconds limit) {
  ensureWinsock();
  fd_set rd, wr, ex;
  FD_ZERO(&rd);
  FD_ZERO(&wr);
  FD_ZERO(&ex);
  size_t watched = 0;
  for (auto& s : socks) {
    s.readable = s.writable = false;
    if (!s.wantRead && !s.wantWrite) continue;
    if (watched == FD_SETSIZE) {
      ::WSASetLastError(WSAEINVAL);
      return -1;
    }
    const SOCKET h = static_cast<SOCKET>(s.handle);
    if (s.wantRead) FD_SET(h, &rd);
    if (s.wantWrite) FD_SET(h, &wr);
    // An error on a connected socket, or its close, already makes it readable.
    FD_SET(h, &ex);
    ++watched;
  }
  const long long ms = std::clamp<long long>(limit.count(), 0, 24LL * 3600 * 1000);
  if (watched == 0) {
    // select refuses three empty sets; with nothing to watch the wait is the time-out alone.
    if (ms > 0) ::Sleep(static_cast<DWORD>(ms));
    return 0;
  }
  timeval tv{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
  const int rc = ::select(0, &rd, &wr, &ex, &tv);
  if (rc == SOCKET_ERROR) return -1;
  if (rc == 0) return 0;
  int ready = 0;
  for (auto& s : socks) {
    if (!s.wantRead && !s.wantWrite) continue;
    const SOCKET h = static_cast<SOCKET>(s.handle);
    const bool trouble = FD_ISSET(h, &ex) != 0;
    s.readable = s.wantRead && (FD_ISSET(h, &rd) || trouble);
    s.writable = s.wantWrite && (FD_ISSET(h, &wr) || trouble);
    if (s.readable || s.writable) ++ready;
  }
  return ready;
}

}  // namespace zel
