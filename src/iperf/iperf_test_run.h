// One iperf3 client run (upload or download) reduced to a summary.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/err.h"
#include "base/json_write.h"
#include "iperf/records.h"
#include "portal/target.h"

namespace zel {

// Outer bound of one test: 5 s of measurement plus the client's own 5 s connect limit,
// with room to spare.
inline constexpr std::chrono::milliseconds kIperfDeadline{30000};

// The client's arguments: "-c" host "-p" port "-t" "5" "-P" "1" "-J" "--connect-timeout"
// "5000", and "-R" for the download.
std::vector<std::string> iperfArgs(const Target& t, bool download);

// Runs the client at iperfPath (working directory: its folder) against the target's Host
// and Port and reads its JSON report. Never fails as a whole: a failure is OK false with
// an Error text cut to 400 bytes. An empty path starts nothing.
testResult runIperf(const std::string& iperfPath, bool download, const Target& t);
// The same with another deadline (tests).
testResult runIperfWith(const std::string& iperfPath, bool download, const Target& t,
                        std::chrono::milliseconds deadline);

struct ParsedIperf {
  std::optional<summary> sum;
  std::string rawEnd;  // "end" as compact JSON
  Err err;
};
// Reads the client's standard output: one JSON object (null counts as empty) whose
// non-empty "error" text is a failure and whose "end" object gives the summary.
ParsedIperf parseIperfJSON(std::string_view out, bool download);
// A JSON number as double; no value for anything else (also not for a number in a string).
std::optional<double> asFloat(const Json* v);
// asFloat divided by 1,000,000.
std::optional<double> bitsToMbps(const Json* v);
// Whether the message, or the run error's text, shows Windows' STATUS_DLL_NOT_FOUND.
bool isWindowsDLLMissing(const Err& runError, const std::string& message);

}  // namespace zel
