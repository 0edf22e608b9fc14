#include "probes/ping.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"
#include "platform/process.h"
#include "platform/tool_text.h"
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

// The reply times of the output, left to right, line by line.
// A line's reply times are group 1 of every match of the time pattern (the German and English
// words and the Unix "time="). iputils ping ends its count line with the run's total duration
// ("3 packets transmitted, 3 received, 0% packet loss, time 2003ms"), which the pattern would
// read as a reply time and which would swamp the mean; that line holds no reply time.
// A line without such a match is one reply when it has the shape of a Windows reply in any
// display language: a time right before "TTL=", or, for IPv6 (no TTL), an address with its
// colon and then the line's only time at its end. The statistics line ("Minimum = 0ms,
// Maximum = 0ms, ...") holds several times and is never a reply; unreachable, timeout and
// failure lines hold none.
std::vector<std::string_view> replyTimes(std::string_view text) {
  const PingPatterns& p = pingPatterns();
  std::vector<std::string_view> out;
  for (size_t b = 0; b < text.size();) {
    size_t e = text.find('\n', b);
    if (e == std::string_view::npos) e = text.size();
    std::string_view line = text.substr(b, e - b);
    b = e + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (RE2::PartialMatch(line, p.pingTransmitted)) continue;
    re2::StringPiece rest(line);
    re2::StringPiece num;
    bool found = false;
    while (!rest.empty() && RE2::FindAndConsume(&rest, p.pingTime, &num)) {
      out.push_back(num);
      found = true;
    }
    if (found) continue;
    if (RE2::PartialMatch(line, p.pingReplyTTL, &num)) {
      out.push_back(num);
      continue;
    }
    re2::StringPiece values(line);
    int count = 0;
    while (count < 2 && RE2::FindAndConsume(&values, p.pingValue)) ++count;
    re2::StringPiece unit;
    if (count == 1 && RE2::PartialMatch(line, p.pingReplyEnd, &num, &unit) &&
        codePoints(unit) <= PingPatterns::pingUnitMax) {
      out.push_back(num);
    }
  }
  return out;
}

// The sent count of the Windows statistics line in any display language, read by the line's
// structure rather than by its words: a line with exactly three counts after "=", none with a
// unit, where the first is the sum of the other two (sent = received + lost). Reply lines
// ("bytes=32 time=1ms TTL=31") carry units or fail the sum.
std::optional<int64_t> statisticsSent(std::string_view text) {
  const RE2& re = pingPatterns().pingCount;
  for (size_t b = 0; b < text.size();) {
    size_t e = text.find('\n', b);
    if (e == std::string_view::npos) e = text.size();
    re2::StringPiece rest(text.substr(b, e - b));
    b = e + 1;
    re2::StringPiece num, unit;
    std::vector<int64_t> counts;
    bool plain = true;
    while (plain && counts.size() < 4 && RE2::FindAndConsume(&rest, re, &num, &unit)) {
      auto n = parseInt(num);
      plain = n.has_value() && unit.empty();
      if (plain) counts.push_back(*n);
    }
    if (plain && counts.size() == 3 && counts[0] > 0 && counts[0] == counts[1] + counts[2]) return counts[0];
  }
  return std::nullopt;
}

// The reply times as numbers. A time written with more digits than a double holds is no
// usable time and so no reply: the record, and the report with it, must stay writable as JSON.
std::vector<double> replyTimeValues(std::string_view text) {
  std::vector<double> values;
  for (std::string_view t : replyTimes(text)) {
    std::string s(t);
    for (char& c : s)
      if (c == ',') c = '.';
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) continue;
    values.push_back(v);
  }
  return values;
}

// The mean of finite values, itself always finite: should the plain sum overflow (times near
// the largest double), the shares are added instead.
std::optional<double> meanOf(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  const double n = static_cast<double>(values.size());
  double sum = 0;
  for (double v : values) sum += v;
  if (std::isfinite(sum)) return sum / n;
  double mean = 0;
  for (double v : values) mean += v / n;
  return mean;
}

}  // namespace

void parsePingOutput(const std::string& text, pingResult* r) {
  const PingPatterns& p = pingPatterns();
  auto transmitted = firstCount(p.pingTransmitted, text);
  auto gesendet = firstCount(p.pingGesendet, text);
  if (transmitted) r->Sent = *transmitted;
  if (gesendet) r->Sent = *gesendet;
  // Other display languages name the count in their own words; German and the Unix form
  // keep the patterns' reading.
  if (!transmitted && !gesendet) {
    if (auto n = statisticsSent(text)) r->Sent = *n;
  }

  // Only a reply with a round-trip time is an echo. Windows counts a router's "host
  // unreachable" answer as received ("Empfangen = 3" under three "Zielhost nicht erreichbar"
  // lines), iputils does not; counting the times gives the same verdict for every wording.
  // The summary count still caps them, so duplicate replies do not count twice.
  std::vector<double> times = replyTimeValues(text);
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
  r->AvgMs = meanOf(times);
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

  std::string text = toolOutputText(proc, run.out);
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
