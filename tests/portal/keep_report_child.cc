// Keeps one unsent report in the folder given and prints the log line about it, as a failed run
// does; tests/portal/unsent_flush.sh watches its system calls.
#include <chrono>
#include <cstdio>

#include "portal/unsent_reports.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  zel::Result<std::string> kept =
      zel::keepUnsentReport(argv[1], R"({"ok":false,"results":[]})", std::chrono::system_clock::now());
  std::string line = zel::unsentReportLine(kept) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return kept.ok() ? 0 : 1;
}
