/*
 * Turns each watched socket into a pollfd at the same index, polls them together, then copies the
 * results back by that index.
 */
#include <poll.h>

#include <cerrno>

#include "platform/socket_wait.h"

namespace zel {

int waitSockets(std::vector<SocketWait>& socks, std::chrono::milliseconds limit) {
  std::vector<pollfd> fds;
  fds.reserve(socks.size());
  for (auto& s : socks) {
    // Cleared before the wait, so a time-out or error return leaves no stale marks from an earlier
    // call.
    s.readable = s.writable = false;
    short ev = 0;
    if (s.wantRead) ev |= POLLIN;
    if (s.wantWrite) ev |= POLLOUT;
    fds.push_back(pollfd{static_cast<int>(s.handle), ev, 0});
  }
  const int ms = limit.count() <= 0 ? 0 : static_cast<int>(limit.count());
  int rc;
  do {
    rc = ::poll(fds.data(), fds.size(), ms);
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0) return rc;
  for (size_t i = 0; i < fds.size(); ++i) {
    const short re = fds[i].revents;
    // poll reports these three unasked; a hang-up on a read-only entry sets readable, not
    // writable.
    const bool trouble = (re & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    socks[i].readable = (re & POLLIN) != 0 || (trouble && socks[i].wantRead);
    socks[i].writable = (re & POLLOUT) != 0 || (trouble && socks[i].wantWrite);
  }
  return rc;
}

}  // namespace zel
