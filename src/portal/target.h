// One measurement target and its test switches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct Target {
  std::string Label;
  std::string Host;
  int64_t Port = 5201;
  bool DoIperf = false;
  bool DoDNS = false;
  bool DoPing = false;
  bool DoHTTP = false;
  std::string HTTPScheme;  // "http" or "https"; empty for environment targets
  std::string HTTPPath;    // empty for environment targets
  int64_t HTTPPort = 0;    // 0 when not given; not range-checked here
  std::vector<int64_t> TCPPorts;

  // "dns", "ping", "http", "https", "tcp", "traceroute", "upload", "download" as switched on.
  std::vector<std::string> testNames() const;
  // Port for the HTTP probe of the given scheme: HTTPPort for the target's own scheme, else 80/443.
  int64_t httpPortFor(std::string_view scheme) const;
  // Request path: trimmed HTTPPath with a leading "/"; "/" when empty.
  std::string httpPath() const;
};

}  // namespace zel
