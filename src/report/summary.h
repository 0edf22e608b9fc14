// Per-target verdicts and the console summary table.
#pragma once

#include <string>
#include <vector>

#include "report/server_result.h"

namespace zel {

struct summaryCell {
  int Level = 0;  // 0 not tested, 1 OK, 2 partly, 3 failed
  std::string Text;
};

struct summaryRow {
  std::string Label;
  summaryCell DNS, Ping, HTTP, HTTPS, TCP, Up, Down;
};

// Level 0 comes back both for a null r and for tested false, even when r holds an answer.
summaryCell summarizeDNS(const dnsResult* r, bool tested);
summaryCell summarizePing(const std::vector<pingResult>& list);
summaryCell summarizeHTTP(const std::vector<httpResult>& list, bool tls);
summaryCell summarizeTCP(const std::vector<tcpResult>& list);
summaryCell summarizeIperf(const testResult* r, bool download);
// Decimals shrink as the rate grows: 20.5 gives "20", but 20 itself gives "20.0" and 1 gives
// "1.00", since both limits are exclusive.
std::string fmtMbps(double r);
summaryRow summarizeTarget(const serverResult& r);
std::string formatSummaryTable(const std::vector<serverResult>& list);

}  // namespace zel
