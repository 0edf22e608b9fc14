#include "report/result_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "base/text.h"

namespace zel {
namespace {

const char* statusWord(bool ok) { return ok ? "ok" : "FEHLER"; }

std::string joinOrDash(const std::vector<std::string>& ips) {
  return ips.empty() ? std::string(kDash) : join(ips, ", ");
}

// Ping, TCP and HTTP show the error only on failure: a successful probe may carry a note
// that would read like a fault in the log.
std::string failureSuffix(const bool ok, const std::string& error) {
  return !ok && !error.empty() ? "  " + error : std::string();
}

bool isBreak(char c) { return c == '\r' || c == '\n'; }
bool isBlankOrTab(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

std::string oneLine(std::string_view s) {
  if (s.find_first_of("\r\n") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (!isBreak(s[i])) {
      out += s[i++];
      continue;
    }
    while (!out.empty() && isBlankOrTab(out.back())) out.pop_back();
    while (i < s.size() && (isBreak(s[i]) || isBlankOrTab(s[i]))) ++i;
    out += ' ';
  }
  return out;
}

std::string formatFixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // The largest finite double has 309 integer digits; with at most 17 decimals, a sign and a
  // point the text fits the buffer.
  char buf[384];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 17), v);
  return buf;
}

std::string formatDNS(const dnsResult* r) {
  if (!r) return "DNS  (kein Ergebnis)";
  // Unlike the other lines, a DNS note is shown even when the check passed: it explains
  // answers that differ or a resolver that failed while the other one answered.
  std::string suffix = r->Error.empty() ? std::string() : "  " + r->Error;
  return oneLine(fmt::format("DNS  {}  System [{}]  Public [{}]{}", statusWord(r->OK), joinOrDash(r->System.IPs),
                             joinOrDash(r->Public.IPs), suffix));
}

std::string formatTargetHeading(size_t index, size_t count, const std::string& label, const std::string& host) {
  return oneLine(fmt::format("Ziel {}/{}  {}  ({})", index, count, label, host));
}

std::string formatPing(const pingResult& r) {
  std::string avg = r.AvgMs ? formatFixed(*r.AvgMs, 1) + " ms" : std::string(kDash);
  return oneLine(fmt::format("Ping  {}  {} ({}, {})  {}/{}  {}{}", statusWord(r.OK), r.IP, r.Scope, r.Via, r.Recv,
                             r.Sent, avg, failureSuffix(r.OK, r.Error)));
}

std::string formatTCP(const tcpResult& r) {
  return oneLine(fmt::format("TCP  {}  {}/{}  {} ({})  {} ms{}", statusWord(r.OK), r.Service, r.Port, r.IP, r.Scope,
                             r.ElapsedMs, failureSuffix(r.OK, r.Error)));
}

std::string formatHTTP(const httpResult& r) {
  std::string status = r.Status > 0 ? std::to_string(r.Status) : std::string(kDash);
  return oneLine(fmt::format("{}  {}  {} ({})  {}  {}  {} ms{}", r.TLS ? "HTTPS" : "HTTP", statusWord(r.OK), r.IP,
                             r.Scope, r.URL, status, r.ElapsedMs, failureSuffix(r.OK, r.Error)));
}

std::string formatTrace(const traceResult* r) {
  if (!r) return "Route  (kein Ergebnis)";
  if (!r->OK) return oneLine("Route  FEHLER  " + (r->Error.empty() ? std::string("fehlgeschlagen") : r->Error));
  std::string last(kDash);
  for (auto it = r->Hops.rbegin(); it != r->Hops.rend(); ++it) {
    if (!it->Host.empty()) {
      last = it->Host;
      break;
    }
  }
  std::string note = r->Error.empty() ? std::string() : "  (" + r->Error + ")";
  if (r->Hops.empty()) return oneLine("Route  ok" + note);
  return oneLine(fmt::format("Route  {} Hops, letzter: {}{}", r->Hops.size(), last, note));
}

std::string formatTest(const std::string& label, const testResult* r) {
  if (!r) return oneLine(label + "  (kein Ergebnis)");
  if (!r->OK) return oneLine(label + "  FEHLER  " + r->Error);
  double mbps = 0;
  if (r->Summary) {
    const summary& s = *r->Summary;
    // The receiver's rate is what a download delivers; for an upload it is never used here,
    // so the line shows what the client sent.
    if (equalFold(trim(label), "Download") && s.RecvMbps) {
      mbps = *s.RecvMbps;
    } else if (s.SendMbps) {
      mbps = *s.SendMbps;
    } else if (s.BitsPerS) {
      mbps = *s.BitsPerS / 1000000;
    }
  }
  return oneLine(label + "  " + formatFixed(mbps, 2) + " Mbit/s");
}

}  // namespace zel
