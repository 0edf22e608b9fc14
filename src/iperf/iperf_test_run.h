// One iperf3 client run (upload or download) reduced to a summary.
#pragma once

#include <optional>
#include <string>

#include "base/err.h"
#include "base/json_write.h"
#include "iperf/records.h"
#include "portal/target.h"

namespace zel {

testResult runIperf(const std::string& iperfPath, bool download, const Target& t);

struct ParsedIperf {
  std::optional<summary> sum;
  std::string rawEnd;
  Err err;
};
ParsedIperf parseIperfJSON(std::string_view out, bool download);
std::optional<double> asFloat(const Json* v);
std::optional<double> bitsToMbps(const Json* v);
bool isWindowsDLLMissing(const Err& runError, const std::string& message);

}  // namespace zel
