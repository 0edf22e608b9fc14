#include "portal/targets.h"

#include <algorithm>
#include <unordered_set>

#include "base/json_read.h"
#include "base/site.h"
#include "base/text.h"
#include "platform/os.h"
#include "portal/portal_client.h"

namespace zel {
namespace {

constexpr int64_t kDefaultIperfPort = 5201;
constexpr size_t kMaxTCPPorts = 16;
constexpr long kTargetListLimitSeconds = 15;

bool validPort(int64_t p) { return p >= 1 && p <= 65535; }

// Splits one environment item into host and port text. Only "[addr]:port" and "host:port"
// (exactly one colon, no brackets) are divided; anything else (a bare IPv6 address, brackets
// without a port) is a host of its own and gets no port text.
void splitHostPort(const std::string& item, std::string* host, std::optional<std::string>* port) {
  size_t open = item.find('['), close = item.find(']');
  size_t lastColon = item.rfind(':');
  if (!item.empty() && item[0] == '[' && close != std::string::npos && lastColon == close + 1 &&
      item.find('[', 1) == std::string::npos && item.find(']', close + 1) == std::string::npos) {
    *host = item.substr(1, close - 1);
    *port = item.substr(lastColon + 1);
    return;
  }
  if (open == std::string::npos && close == std::string::npos && lastColon != std::string::npos &&
      item.find(':') == lastColon) {
    *host = item.substr(0, lastColon);
    *port = item.substr(lastColon + 1);
    return;
  }
  *host = item;
  port->reset();
}

// One entry of "targets"; an error means the whole answer is rejected.
Err readTarget(const Json& e, std::optional<Target>* out) {
  out->reset();
  if (e.is_null()) return Err::none();  // like an entry without host: skipped
  if (!e.is_object())
    return Err::of(std::string("json: cannot read ") + e.type_name() + " into a target object");
  std::string label, host, scheme, path;
  int64_t port = 0, httpPort = 0;
  bool doIperf = true, doDNS = false, doPing = false, doHTTP = false;
  std::vector<int64_t> tcp;
  for (Err err : {readString(e, "label", &label), readString(e, "host", &host), readInt(e, "port", &port),
                  readBool(e, "do_iperf", &doIperf), readBool(e, "do_dns", &doDNS),
                  readBool(e, "do_ping", &doPing), readBool(e, "do_http", &doHTTP),
                  readString(e, "http_scheme", &scheme), readString(e, "http_path", &path),
                  readInt(e, "http_port", &httpPort), readIntList(e, "tcp_ports", &tcp)}) {
    if (err) return err;
  }
  Target t;
  t.Host = trim(host);
  if (t.Host.empty()) return Err::none();
  t.Label = trim(label);
  if (t.Label.empty()) t.Label = t.Host;
  t.Port = validPort(port) ? port : kDefaultIperfPort;
  t.DoIperf = doIperf;
  t.DoDNS = doDNS;
  t.DoPing = doPing;
  t.DoHTTP = doHTTP;
  t.HTTPScheme = toLower(trim(scheme)) == "http" ? "http" : "https";
  t.HTTPPath = trim(path);
  if (t.HTTPPath.empty()) t.HTTPPath = "/";
  t.HTTPPort = httpPort;
  t.TCPPorts = normalizeTCPPorts(tcp);
  *out = std::move(t);
  return Err::none();
}

}  // namespace

Result<std::vector<Target>> loadTargets() {
  std::string env = trim(getEnv("ZEL_IPERF_TARGETS"));
  if (!env.empty()) return parseEnvTargets(env);
  return fetchTargets();
}

Result<std::vector<Target>> parseEnvTargets(const std::string& trimmedValue) {
  std::vector<Target> targets;
  for (const std::string& raw : split(trimmedValue, ',')) {
    std::string item = trim(raw);
    if (item.empty()) continue;
    std::string host;
    std::optional<std::string> portText;
    splitHostPort(item, &host, &portText);
    int64_t port = kDefaultIperfPort;
    if (portText) {
      std::optional<int64_t> p = parseInt(*portText);
      if (p && validPort(*p)) port = *p;
    }
    Target t;
    t.Label = host;
    t.Host = host;
    t.Port = port;
    t.DoIperf = true;
    targets.push_back(std::move(t));
  }
  if (targets.empty()) return fail<std::vector<Target>>("ZEL_IPERF_TARGETS ist leer");
  return ok(std::move(targets));
}

Result<std::vector<Target>> decodeTargetList(std::string_view body) {
  auto bad = [](const std::string& msg) { return fail<std::vector<Target>>("Portal-Antwort: " + msg); };
  Result<Json> doc = parseJSON(body);
  if (!doc.ok()) return bad(doc.err.text);
  const Json& root = doc.value;
  std::vector<Target> targets;
  if (!root.is_null()) {  // a null answer reads as an empty list
    if (!root.is_object())
      return bad(std::string("json: cannot read ") + root.type_name() + " into the target list object");
    bool okFlag = false;  // read for its type only; the portal's "ok" does not decide anything
    if (Err e = readBool(root, "ok", &okFlag)) return bad(e.text);
    const Json* list = member(root, "targets");
    if (list && !list->is_null()) {
      if (!list->is_array())
        return bad(std::string("json: cannot read ") + list->type_name() + " into field \"targets\" of type array");
      for (const Json& entry : *list) {
        std::optional<Target> t;
        if (Err e = readTarget(entry, &t)) return bad(e.text);
        if (t) targets.push_back(std::move(*t));
      }
    }
  }
  if (targets.empty()) return fail<std::vector<Target>>("Portal hat keine Messziele hinterlegt");
  return ok(std::move(targets));
}

Result<std::vector<Target>> fetchTargets() {
  Result<PortalAnswer> a = portalExchange(targetListURL(std::string(site::portalRunURL())), nullptr,
                                          kTargetListLimitSeconds);
  if (!a.ok()) return {{}, a.err};
  return decodeTargetList(a.value.body);
}

std::vector<int64_t> normalizeTCPPorts(const std::vector<int64_t>& ports) {
  std::vector<int64_t> taken;
  std::unordered_set<int64_t> seen;
  for (int64_t p : ports) {
    if (taken.size() >= kMaxTCPPorts) break;
    if (!validPort(p) || !seen.insert(p).second) continue;
    taken.push_back(p);
  }
  std::sort(taken.begin(), taken.end());
  return taken;
}

}  // namespace zel
