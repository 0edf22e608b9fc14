#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/err.h"
#include "probes/ping.h"
#include "probes/records.h"

namespace zel {

Result<ToolCommand> tracerouteArgs(const std::string& host);
std::vector<traceHop> parseTraceHops(const std::string& text);
std::optional<double> firstRTT(const std::string& text);
traceResult runTraceroute(const std::string& host);

}  // namespace zel
