// Preparing, while the first tools run, what the run's later steps would otherwise build on
// first use while the user waits between two tools.
#pragma once

#include <thread>

namespace zel {

// The thread of one run's warm-up; it is waited for when the record goes out of scope.
struct WarmUp {
  std::thread worker;
  WarmUp() = default;
  WarmUp(const WarmUp&) = delete;
  WarmUp& operator=(const WarmUp&) = delete;
  ~WarmUp();
};

// Starts building the patterns of the probes the run will use (ping's when a target pings,
// traceroute's when one has the throughput tests), reading the carried authorities that every
// portal connection's trust check uses, and setting up curl and the TLS library for the
// report's connection. Where no thread can be started, nothing happens and each step is done
// on its first use as before.
void startWarmUp(WarmUp* w, bool ping, bool trace);

}  // namespace zel
