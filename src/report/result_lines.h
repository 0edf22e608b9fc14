// One log line per probe result (without the two-blank indentation). Pure functions: they read
// the record, keep no state and cannot fail. Every line is one UTF-8 text without a line break.
#pragma once

#include <string>
#include <string_view>

#include "report/server_result.h"

namespace zel {

// "DNS  ok  System [a, b]  Public [c]" (+ "  Error" whenever Error is set), or
// "DNS  (kein Ergebnis)" without a record.
std::string formatDNS(const dnsResult* r);
// "Ping  ok  IP (Scope, Via)  Recv/Sent  12.3 ms" (+ "  Error" only when failed).
std::string formatPing(const pingResult& r);
// "TCP  ok  Service/Port  IP (Scope)  12 ms" (+ "  Error" only when failed).
std::string formatTCP(const tcpResult& r);
// "HTTP[S]  ok  IP (Scope)  URL  Status  12 ms" (+ "  Error" only when failed).
std::string formatHTTP(const httpResult& r);
// "Route  5 Hops, letzter: host" (+ "  (note)"), "Route  ok", "Route  FEHLER  ...", or
// "Route  (kein Ergebnis)".
std::string formatTrace(const traceResult* r);
// "<label>  94.37 Mbit/s"; the label " download " (any case, blanks around) reads RecvMbps.
std::string formatTest(const std::string& label, const testResult* r);

// "Ziel i/n  Label  (Host)": the heading of a target's lines (index counts from 1). Labels and
// hosts come from the portal: a line break in them is read as one blank, as in oneLine.
std::string formatTargetHeading(size_t index, size_t count, const std::string& label, const std::string& host);

// The text as one line: each run of CR and LF characters, together with the blanks and tabs
// around it, becomes one blank. Probe errors may hold a tool's whole output; the records keep
// it as it is, the lines show it this way.
std::string oneLine(std::string_view s);

// v in fixed notation with the given number of decimals, rounded as C printf rounds;
// non-finite values give "NaN", "+Inf" or "-Inf".
std::string formatFixed(double v, int decimals);

}  // namespace zel
