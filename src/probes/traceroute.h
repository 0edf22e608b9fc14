// Traceroute probe: traces the route to one target with the operating system's own tool and
// turns every hop line of its output into a traceHop.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/err.h"
#include "platform/process.h"
#include "probes/ping.h"
#include "probes/records.h"

namespace zel {

// The platform's traceroute command line (Windows: tracert -d -h 20 -w 800 HOST; Linux:
// traceroute -n -m 20 -w 0.8 HOST). Never fails on these two platforms.
Result<ToolCommand> tracerouteArgs(const std::string& host);
// Hop records of every line that starts with a hop number 1..64, in line order.
std::vector<traceHop> parseTraceHops(const std::string& text);
// The first reply time in text, with its unit word in any language ("<1 ms", "0,5 ms",
// "12.3 ms", "<1 мс", "3 毫秒"), in milliseconds.
std::optional<double> firstRTT(const std::string& text);

// How long a traceroute may take before the tool is killed.
inline constexpr std::chrono::milliseconds kTracerouteDeadline{45000};
// Output kept in Raw is cut to this many bytes (then "…").
inline constexpr size_t kTraceRawLimit = 24576;

// The tool's captured streams as Raw keeps them: standard output, then the trimmed standard
// error on its own line, each turned into UTF-8 text; trimmed and cut to kTraceRawLimit.
std::string traceOutputText(const ProcessSpec& proc, const std::string& out, const std::string& err);

// Traces the route to host. Never fails as a whole: failures are OK false with an Error text.
traceResult runTraceroute(const std::string& host);
// runTraceroute with another deadline (tests).
traceResult runTracerouteWith(const std::string& host, std::chrono::milliseconds deadline);

}  // namespace zel
