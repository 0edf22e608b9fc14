#include "probes/ping.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/text.h"
#include "platform/process.h"
#include "probes/address.h"
#include "probes/patterns.h"

namespace zel {
namespace {

// group 1 of the first match of re in text, when there is one.
std::optional<int64_t> firstCount(const RE2& re, std::string_view text) {
  re2::StringPiece g;
  if (!RE2::PartialMatch(text, re, &g)) return std::nullopt;
  return parseInt(g);
}

// Byte ranges [begin, end) of the lines that carry the Unix summary count line.
std::vector<std::pair<size_t, size_t>> summaryLines(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> lines;
  re2::StringPiece rest(text);
  re2::StringPiece count;
  const RE2& re = probePatterns().pingTransmitted;
  while (!rest.empty() && RE2::PartialMatch(rest, re, &count)) {
    // Group 1 lies inside the match, so its line is the match's line.
    size_t at = static_cast<size_t>(count.data() - text.data());
    size_t b = text.rfind('\n', at);
    b = b == std::string_view::npos ? 0 : b + 1;
    size_t e = text.find('\n', at);
    e = e == std::string_view::npos ? text.size() : e;
    lines.emplace_back(b, e);
    rest = text.substr(e);
  }
  return lines;
}

// The reply times of the output, group 1 of every match of the time pattern, left to right.
// iputils ping ends its count line with the run's total duration ("3 packets transmitted,
// 3 received, 0% packet loss, time 2003ms"), which the pattern would read as a reply time
// and which would swamp the mean; matches on that line are not reply times and are skipped.
std::vector<std::string_view> replyTimes(std::string_view text) {
  auto skip = summaryLines(text);
  std::vector<std::string_view> out;
  re2::StringPiece rest(text);
  re2::StringPiece num;
  const RE2& re = probePatterns().pingTime;
  while (!rest.empty() && RE2::FindAndConsume(&rest, re, &num)) {
    size_t at = static_cast<size_t>(num.data() - text.data());
    bool onSummary = false;
    for (auto [b, e] : skip) onSummary = onSummary || (at >= b && at < e);
    if (!onSummary) out.push_back(num);
  }
  return out;
}

}  // namespace

void parsePingOutput(const std::string& text, pingResult* r) {
  const ProbePatterns& p = probePatterns();
  if (auto n = firstCount(p.pingTransmitted, text)) r->Sent = *n;
  if (auto n = firstCount(p.pingGesendet, text)) r->Sent = *n;

  // Only a reply with a round-trip time is an echo. Windows counts a router's "host
  // unreachable" answer as received ("Empfangen = 3" under three "Zielhost nicht erreichbar"
  // lines), iputils does not; counting the times gives the same verdict for every wording.
  // The summary count still caps them, so duplicate replies do not count twice.
  auto times = replyTimes(text);
  r->Recv = static_cast<int64_t>(times.size());
  re2::StringPiece g;
  std::optional<int64_t> counted;
  if (RE2::PartialMatch(text, p.pingEmpfangen, &g) || RE2::PartialMatch(text, p.pingReceived, &g)) {
    counted = parseInt(g);
  }
  if (counted && *counted < r->Recv) r->Recv = std::max<int64_t>(*counted, 0);

  r->LossPct = 0;
  if (r->Sent > 0) {
    r->LossPct = (100.0 * static_cast<double>(r->Sent - r->Recv)) / static_cast<double>(r->Sent);
  }

  double sum = 0;
  int count = 0;
  for (std::string_view t : times) {
    std::string s(t);
    for (char& c : s)
      if (c == ',') c = '.';
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) continue;
    sum += v;
    ++count;
  }
  r->AvgMs.reset();
  if (count > 0) r->AvgMs = sum / count;
}

pingResult runPing(const std::string& ip, const std::string& scope, const std::string& via) {
  return runPingWith(ip, scope, via, kPingDeadline);
}

pingResult runPingWith(const std::string& ip, const std::string& scope, const std::string& via,
                       std::chrono::milliseconds deadline) {
  pingResult r;
  r.IP = ip;
  r.Scope = scope;
  r.Via = via;
  r.Sent = 3;
  if (!safeTraceHost(ip)) {
    r.Error = "ungültige IP";
    return r;
  }

  ToolCommand cmd = pingArgs(ip);
  r.Cmd = commandLine(cmd);

  ProcessSpec proc;
  proc.program = cmd.program;
  proc.args = cmd.args;
  proc.deadline = deadline;
  proc.mergeOutput = true;
  ProcessResult run = runProcess(proc);

  std::string text = dropInvalidUTF8(run.out);
  parsePingOutput(text, &r);

  if (r.Recv > 0) {
    r.OK = true;
  } else if (run.timedOut) {
    r.Error = "Timeout";
  } else if (!run.started || run.runError) {
    std::string out = trimCut(text, 180);
    r.Error = out.empty() ? run.runError.text : out;
  } else {
    r.Error = "kein Echo";
  }
  return r;
}

}  // namespace zel
