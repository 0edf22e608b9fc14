// Run reports the portal could not take, kept as files for the user to hand on. Nothing here
// sends them again: a report carries no time of its own, so a later post would be stored
// under the wrong time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/err.h"

namespace zel {

// How many kept reports stay in the folder; writing one more removes the oldest.
inline constexpr size_t kKeptUnsentReports = 20;

// The folder "unsent" beside the iperf3 files and the certificates:
// <user cache>/Quellmark/ZEL-Tool.iperf/unsent. Fails when there is no user cache directory.
Result<std::string> unsentReportDir();

// The file name of a report kept at `when` (UTC, to the second): "bericht-20261216T142501Z.json";
// a second report of the same second is "...Z-2.json", then "-3", and so on.
std::string unsentReportName(std::chrono::system_clock::time_point when, int attempt);
// True for names that unsentReportName makes; only such files are ever removed.
bool isUnsentReportName(std::string_view name);

// Writes body byte for byte as a new owner-only file in dir (made owner-only when missing),
// never over an existing file, then removes the oldest kept reports beyond
// kKeptUnsentReports (never the one just written). Returns the file's full path.
Result<std::string> keepUnsentReport(const std::string& dir, std::string_view body,
                                     std::chrono::system_clock::time_point now);

// The log line after the portal's failure line: "Bericht gespeichert: <path>", or why the
// report could not be kept.
std::string unsentReportLine(const Result<std::string>& kept);

}  // namespace zel
