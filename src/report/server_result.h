// All results of one target: the element of the run report's "results" list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "iperf/records.h"
#include "probes/records.h"

namespace zel {

struct serverResult {
  std::string Label;
  std::string Server;
  int64_t Port = 0;
  std::vector<std::string> Tests;
  std::optional<dnsResult> DNS;          // "dns", left out when absent
  std::vector<pingResult> Pings;         // "pings", left out when empty
  std::vector<httpResult> HTTP;          // "http", left out when empty
  std::vector<tcpResult> TCP;            // "tcp", left out when empty
  std::optional<traceResult> Traceroute; // "traceroute", left out when absent
  std::optional<testResult> Upload;      // "upload", left out when absent
  std::optional<testResult> Download;    // "download", left out when absent
};

}  // namespace zel
