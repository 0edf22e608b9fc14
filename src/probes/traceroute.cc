#include "probes/traceroute.h"

#include <charconv>

#include "base/text.h"
#include "platform/process.h"
#include "platform/tool_text.h"
#include "probes/address.h"
#include "probes/patterns.h"

namespace zel {

std::string traceOutputText(const ProcessSpec& proc, const std::string& out, const std::string& err) {
  std::string o = toolOutputText(proc, out);
  std::string e = trim(toolOutputText(proc, err));
  std::string text;
  if (e.empty()) {
    text = o;
  } else if (!isBlank(o)) {
    text = o + "\n" + e;
  } else {
    text = e;
  }
  return cutEllipsis(trim(text), kTraceRawLimit);
}

namespace {

bool isTimeoutHop(const std::string& hopText) {
  const TracePatterns& p = tracePatterns();
  if (contains(hopText, "*") && !RE2::PartialMatch(hopText, p.traceIPv4) &&
      !RE2::PartialMatch(hopText, p.traceIPv6)) {
    return true;
  }
  std::string lower = toLower(hopText);
  return contains(lower, "zeitüberschreitung") || contains(lower, "timed out");
}

}  // namespace

std::optional<double> firstRTT(const std::string& text) {
  re2::StringPiece num;
  if (!RE2::PartialMatch(text, tracePatterns().traceRTT, &num)) return std::nullopt;
  std::string s(num);
  for (char& c : s)
    if (c == ',') c = '.';
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<traceHop> parseTraceHops(const std::string& text) {
  const TracePatterns& p = tracePatterns();
  std::vector<traceHop> hops;
  re2::StringPiece rest(text);
  re2::StringPiece num, body;
  while (!rest.empty() && RE2::FindAndConsume(&rest, p.traceHopLine, &num, &body)) {
    auto n = parseInt(num);
    if (!n || *n < 1 || *n > 64) continue;
    traceHop h;
    h.N = *n;
    std::string hopText = trim(body);
    h.Timeout = isTimeoutHop(hopText);
    std::string host;
    if (RE2::PartialMatch(hopText, p.traceIPv4, &host) || RE2::PartialMatch(hopText, p.traceIPv6, &host)) {
      h.Host = host;
    }
    h.RTTMs = firstRTT(hopText);
    hops.push_back(std::move(h));
  }
  return hops;
}

traceResult runTraceroute(const std::string& host) { return runTracerouteWith(host, kTracerouteDeadline); }

traceResult runTracerouteWith(const std::string& host, std::chrono::milliseconds deadline) {
  traceResult r;
  if (!safeTraceHost(host)) {
    r.Error = "ungültiger Host";
    return r;
  }
  Result<ToolCommand> args = tracerouteArgs(host);
  if (!args.ok()) {
    r.Cmd = std::vector<std::string>{"traceroute", host};
    r.Error = args.err.text;
    return r;
  }
  const ToolCommand& cmd = args.value;
  r.Cmd = commandLine(cmd);

  ProcessSpec proc;
  proc.program = cmd.program;
  proc.args = cmd.args;
  proc.deadline = deadline;
  proc.mergeOutput = false;
  ProcessResult run = runProcess(proc);

  r.Raw = traceOutputText(proc, run.out, run.err);
  r.Hops = parseTraceHops(r.Raw);

  const bool blank = isBlank(r.Raw);
  if (run.timedOut && r.Hops.empty() && blank) {
    r.Error = "Timeout";
  } else if (!r.Hops.empty() || !blank) {
    r.OK = true;
    if (run.timedOut) r.Error = "Timeout (unvollständig)";
  } else if (run.runError) {
    r.Error = trimCut(run.runError.text, 200);
  } else {
    r.Error = "keine Hop-Zeilen";
  }
  return r;
}

}  // namespace zel
