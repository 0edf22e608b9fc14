#include "iperf/iperf_test_run.h"

#include <cmath>

#include "base/json_read.h"
#include "base/text.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace zel {
namespace {

constexpr size_t kErrorLimit = 400;
constexpr const char* kDLLMissing =
    "iperf3 startet nicht (fehlende DLL, z. B. cygwin1.dll). Bitte aktuelle Version vom Portal laden.";

// Member lookup by exact name: iperf3 writes its own report, so no case folding.
const Json* field(const Json& obj, const char* name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

const Json& objectOrEmpty(const Json* v) {
  static const Json empty = Json::object();
  return v && v->is_object() ? *v : empty;
}

}  // namespace

std::vector<std::string> iperfArgs(const Target& t, bool download) {
  std::vector<std::string> args = {"-c", t.Host, "-p",  std::to_string(t.Port), "-t", "5",
                                   "-P", "1",    "-J",  "--connect-timeout", "5000"};
  if (download) args.push_back("-R");
  return args;
}

std::optional<double> asFloat(const Json* v) {
  // Integers beyond 64 bits already arrive as doubles from the reader, so every number
  // has a double value; texts, booleans and the rest have none.
  // A number beyond the range of a double reads as infinite; the record then has no such
  // number, as JSON holds none.
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<double> bitsToMbps(const Json* v) {
  std::optional<double> b = asFloat(v);
  if (!b) return std::nullopt;
  return *b / 1e6;
}

bool isWindowsDLLMissing(const Err& runError, const std::string& message) {
  std::string s = toLower(message);
  if (runError) s += " " + toLower(runError.text);
  return contains(s, "0xc0000135") || contains(s, "status_dll_not_found");
}

ParsedIperf parseIperfJSON(std::string_view out, bool download) {
  ParsedIperf res;
  Result<Json> doc = parseJSON(out);
  if (!doc.ok()) {
    res.err = Err::of("iperf3 JSON: " + doc.err.text);
    return res;
  }
  Json& top = doc.value;
  if (top.is_null()) top = Json::object();
  if (!top.is_object()) {
    res.err = Err::of("iperf3 JSON: cannot read " + std::string(top.type_name()) + " as an object");
    return res;
  }
  if (const Json* e = field(top, "error"); e && e->is_string() && !e->get<std::string>().empty()) {
    res.err = Err::of(e->get<std::string>());
    return res;
  }
  const Json* end = field(top, "end");
  if (!end || !end->is_object()) {
    res.err = Err::of("iperf3 JSON ohne end");
    return res;
  }
  Result<std::string> raw = writeJSON(*end);
  if (!raw.ok()) {
    res.err = Err::of("iperf3 JSON: " + raw.err.text);
    return res;
  }

  const Json& sent = objectOrEmpty(field(*end, "sum_sent"));
  const Json& received = objectOrEmpty(field(*end, "sum_received"));
  // The test's own direction: what the local side sent (upload) or received (download).
  const Json& own = download ? received : sent;
  summary s;
  s.SendMbps = bitsToMbps(field(sent, "bits_per_second"));
  s.RecvMbps = bitsToMbps(field(received, "bits_per_second"));
  s.Seconds = asFloat(field(own, "seconds"));
  s.Retrans = asFloat(field(sent, "retransmits"));
  s.BitsPerS = asFloat(field(own, "bits_per_second"));
  res.sum = s;
  res.rawEnd = std::move(raw.value);
  return res;
}

testResult runIperfWith(const std::string& iperfPath, bool download, const Target& t,
                        std::chrono::milliseconds deadline) {
  testResult tr;
  std::vector<std::string> args = iperfArgs(t, download);
  tr.Cmd.push_back("iperf3");
  tr.Cmd.insert(tr.Cmd.end(), args.begin(), args.end());

  ProcessSpec req;
  req.program = iperfPath;
  req.args = std::move(args);
  // The runtime library beside the client must be found, so run it in its own folder.
  if (!iperfPath.empty()) req.workDir = dirName(iperfPath);
  req.deadline = deadline;
  req.hideWindow = true;
  ProcessResult pr = runProcess(req);

  const std::string errText = trim(pr.err);
  if (pr.runError && pr.out.empty()) {
    std::string msg = errText.empty() ? pr.runError.text : errText;
    if (pr.timedOut) msg = "Timeout: " + msg;
    if (isWindowsDLLMissing(pr.runError, msg)) msg = kDLLMissing;
    tr.Error = trimCut(msg, kErrorLimit);
    return tr;
  }

  ParsedIperf parsed = parseIperfJSON(pr.out, download);
  if (parsed.err) {
    std::string msg = parsed.err.text;
    // Standard error explains a failed run; from a clean exit it is only noise.
    if (pr.runError && !errText.empty()) msg += " (" + errText + ")";
    tr.Error = trimCut(msg, kErrorLimit);
    return tr;
  }
  tr.OK = true;
  tr.Summary = parsed.sum;
  tr.RawEnd = std::move(parsed.rawEnd);
  return tr;
}

testResult runIperf(const std::string& iperfPath, bool download, const Target& t) {
  return runIperfWith(iperfPath, download, t, kIperfDeadline);
}

}  // namespace zel
