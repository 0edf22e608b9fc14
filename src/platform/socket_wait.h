// Waiting for readiness of sockets that a library opened (such as the DNS client's UDP sockets).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace zel {

// One socket to watch. `handle` is the native socket handle widened to an integer.
struct SocketWait {
  int64_t handle = -1;
  bool wantRead = false;
  bool wantWrite = false;
  bool readable = false;  // set by waitSockets
  bool writable = false;  // set by waitSockets
};

// Waits until at least one socket is ready as asked, or the limit passes (a zero or negative
// limit only checks). Marks the ready ones; returns how many are ready, 0 on time-out and -1 on
// an error of the wait itself. An error or hang-up on a socket counts as readable and writable,
// so that the owner of the socket reads the error.
int waitSockets(std::vector<SocketWait>& socks, std::chrono::milliseconds limit);

}  // namespace zel
