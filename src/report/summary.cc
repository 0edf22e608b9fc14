#include "report/summary.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "report/result_lines.h"

namespace zel {
namespace {

constexpr size_t kLabelBytes = 22;

summaryCell notTested() { return {0, std::string(kDash)}; }

// Level from the number of failed (j) and succeeded (k) tries; level 1 gets okText.
summaryCell countingVerdict(size_t failed, size_t succeeded, std::string okText) {
  if (failed == 0 && succeeded == 0) return notTested();
  if (failed == 0) return {1, std::move(okText)};
  if (succeeded > 0) return {2, "teil"};
  return {3, "fehl"};
}

// Left-aligned in a field of `width` code points; a longer text is written whole.
void appendField(std::string& out, std::string_view text, size_t width) {
  out += text;
  size_t n = codePoints(text);
  if (n < width) out.append(width - n, ' ');
}

void appendLine(std::string& out, std::string_view label, const std::string (&cells)[7]) {
  appendField(out, label, 22);
  for (int i = 0; i < 7; ++i) {
    out += ' ';
    appendField(out, cells[i], i < 5 ? 6 : 7);
  }
  out += '\n';
}

// The first 22 bytes and "…". A cut inside a multi-byte character moves back to that
// character's first byte, so the console never receives a broken sequence.
std::string tableLabel(const std::string& label) {
  std::string t = trim(label);
  if (t.size() <= kLabelBytes) return t;
  size_t cut = kLabelBytes;
  while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
  return t.substr(0, cut) + std::string(kEllipsis);
}

}  // namespace

summaryCell summarizeDNS(const dnsResult* r, bool tested) {
  if (!tested || !r) return notTested();
  if (!r->OK) return {3, "fehl"};
  if (r->MissingPrivate || r->MissingPublic || !r->SameAnswers) return {2, "teil"};
  return {1, "OK"};
}

summaryCell summarizePing(const std::vector<pingResult>& list) {
  size_t k = std::count_if(list.begin(), list.end(), [](const pingResult& p) { return p.OK; });
  return countingVerdict(list.size() - k, k, "OK");
}

summaryCell summarizeHTTP(const std::vector<httpResult>& list, bool tls) {
  size_t k = 0, j = 0;
  std::string detail;
  for (const httpResult& h : list) {
    if (h.TLS != tls) continue;
    if (!h.OK) {
      ++j;
      continue;
    }
    ++k;
    if (detail.empty() && h.Status > 0) detail = std::to_string(h.Status);
  }
  if (detail.empty()) detail = tls ? "HTTPS" : "HTTP";
  return countingVerdict(j, k, detail);
}

summaryCell summarizeTCP(const std::vector<tcpResult>& list) {
  size_t k = std::count_if(list.begin(), list.end(), [](const tcpResult& t) { return t.OK; });
  return countingVerdict(list.size() - k, k, fmt::format("{}/{}", k, list.size()));
}

summaryCell summarizeIperf(const testResult* r, bool download) {
  if (!r) return notTested();
  if (!r->OK) return {3, "fehl"};
  if (!r->Summary) return {1, "OK"};
  const summary& s = *r->Summary;
  // The grid shows the rate of the side that matters for the direction, and the other side's
  // figure when that one is missing (unlike the log line, which never reads RecvMbps for an upload).
  std::optional<double> rate = download ? (s.RecvMbps ? s.RecvMbps : s.SendMbps)
                                        : (s.SendMbps ? s.SendMbps : s.RecvMbps);
  if (!rate && s.BitsPerS) rate = *s.BitsPerS / 1000000;
  if (!rate) return {1, "OK"};
  return {1, fmtMbps(*rate)};
}

std::string fmtMbps(double r) {
  if (r > 20) return formatFixed(r, 0);
  if (r > 1) return formatFixed(r, 1);
  return formatFixed(r, 2);  // also NaN, which fails both comparisons
}

summaryRow summarizeTarget(const serverResult& r) {
  bool dns = false, ping = false, http = false, tcp = false, iperf = false;
  for (const std::string& t : r.Tests) {
    if (t == "dns") dns = true;
    else if (t == "ping") ping = true;
    else if (t == "http" || t == "https") http = true;
    else if (t == "tcp") tcp = true;
    else if (t == "iperf" || t == "upload" || t == "download" || t == "traceroute") iperf = true;
  }
  summaryRow row;
  // The grid and the table show the label on one line.
  row.Label = oneLine(r.Label.empty() ? r.Server : r.Label);
  row.DNS = summarizeDNS(r.DNS ? &*r.DNS : nullptr, dns);
  row.Ping = ping ? summarizePing(r.Pings) : notTested();
  row.HTTP = http ? summarizeHTTP(r.HTTP, false) : notTested();
  row.HTTPS = http ? summarizeHTTP(r.HTTP, true) : notTested();
  // Ports that were probed are summarised even when the target's list does not name "tcp".
  row.TCP = !r.TCP.empty() || tcp ? summarizeTCP(r.TCP) : notTested();
  row.Up = iperf ? summarizeIperf(r.Upload ? &*r.Upload : nullptr, false) : notTested();
  row.Down = iperf ? summarizeIperf(r.Download ? &*r.Download : nullptr, true) : notTested();
  return row;
}

std::string formatSummaryTable(const std::vector<serverResult>& list) {
  if (list.empty()) return "";
  std::string out = "Auswertung  (grün=OK  orange=teilweise  rot=fehl)\n";
  appendLine(out, "Ziel", {"DNS", "Ping", "HTTP", "HTTPS", "TCP", "Up", "Down"});
  for (const serverResult& r : list) {
    summaryRow row = summarizeTarget(r);
    appendLine(out, tableLabel(row.Label),
               {row.DNS.Text, row.Ping.Text, row.HTTP.Text, row.HTTPS.Text, row.TCP.Text, row.Up.Text, row.Down.Text});
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace zel
