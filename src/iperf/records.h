// Result record of one iperf3 throughput test.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zel {

// Numbers of one test; every member is left out of the JSON when absent, never when zero.
struct summary {
  std::optional<double> SendMbps;  // "send_mbps"
  std::optional<double> RecvMbps;  // "recv_mbps"
  std::optional<double> Seconds;   // "seconds"
  std::optional<double> Retrans;   // "retransmits"
  std::optional<double> BitsPerS;  // "bits_per_second"
};

struct testResult {
  bool OK = false;
  std::string Error;              // left out when empty
  std::vector<std::string> Cmd;   // "iperf3" followed by the arguments
  std::optional<summary> Summary; // present exactly when OK
  std::string RawEnd;             // the report's "end" object as compact JSON ("iperf_end")
};

}  // namespace zel
