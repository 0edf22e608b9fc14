/*
 * Builds the JSON form of a run report from its result records. Each record has its own toJSON
 * overload, and the one for serverResult calls the others for the parts it holds. Small helpers
 * decide how missing data looks: a member is left out, written as null, or written with its zero
 * value, depending on the member. Members come out in the order they are assigned, so moving a
 * statement changes the report.
 */
#include "report/records_json.h"

#include "base/json_read.h"

namespace zel {
namespace {

// Lists with no entries are written as JSON null, as the portal has always received them.
Json textList(const std::vector<std::string>& list) {
  if (list.empty()) return nullptr;
  return Json(list);
}

// Only an absent list becomes null; one that is present is passed on as it is, even when empty.
// That differs from textList and keeps "no command was made" apart from a command.
Json optTextList(const std::optional<std::vector<std::string>>& list) {
  if (!list) return nullptr;
  return Json(*list);
}

void putIfNotEmpty(Json& o, const char* key, const std::string& v) {
  if (!v.empty()) o[key] = v;
}

// Tests for presence, not for zero: a measured 0, such as no retransmits, is written.
void putIfSet(Json& o, const char* key, const std::optional<double>& v) {
  if (v) o[key] = *v;
}

// The members every per-address probe record starts with.
Json addrHead(bool ok, const std::string& error, const std::string& ip, const std::string& scope,
              const std::string& via) {
  Json o = Json::object();
  o["ok"] = ok;
  putIfNotEmpty(o, "error", error);
  o["ip"] = ip;
  o["scope"] = scope;
  putIfNotEmpty(o, "via", via);
  return o;
}

Json toJSON(const dnsView& v) {
  Json o = Json::object();
  o["resolver"] = v.Resolver;
  o["ips"] = textList(v.IPs);
  putIfNotEmpty(o, "error", v.Error);
  o["elapsed_ms"] = v.ElapsedMs;
  return o;
}

// A silent hop shrinks to its number and the flag: {2, "", no time, true} becomes
// {"n":2,"timeout":true}. A false flag is not written.
Json toJSON(const traceHop& h) {
  Json o = Json::object();
  o["n"] = h.N;
  putIfNotEmpty(o, "host", h.Host);
  putIfSet(o, "rtt_ms", h.RTTMs);
  if (h.Timeout) o["timeout"] = true;
  return o;
}

// Each figure is left out on its own, so a summary without any figure becomes an empty object.
Json toJSON(const summary& s) {
  Json o = Json::object();
  putIfSet(o, "send_mbps", s.SendMbps);
  putIfSet(o, "recv_mbps", s.RecvMbps);
  putIfSet(o, "seconds", s.Seconds);
  putIfSet(o, "retransmits", s.Retrans);
  putIfSet(o, "bits_per_second", s.BitsPerS);
  return o;
}

// An empty list leaves the key out, where textList would write null. The traceHop overload has to
// stay declared above this template to be found; the overloads from the header are found through
// the namespace of their argument.
template <class T>
void putList(Json& o, const char* key, const std::vector<T>& list) {
  if (list.empty()) return;
  Json a = Json::array();
  for (const T& r : list) a.push_back(toJSON(r));
  o[key] = std::move(a);
}

}  // namespace

Json toJSON(const dnsResult& r) {
  Json o = Json::object();
  o["ok"] = r.OK;
  putIfNotEmpty(o, "error", r.Error);
  o["qname"] = r.QName;
  o["system"] = toJSON(r.System);
  o["public"] = toJSON(r.Public);
  o["private_ips"] = textList(r.PrivateIPs);
  o["public_ips"] = textList(r.PublicIPs);
  o["same_answers"] = r.SameAnswers;
  o["missing_private"] = r.MissingPrivate;
  o["missing_public"] = r.MissingPublic;
  return o;
}

Json toJSON(const pingResult& r) {
  Json o = addrHead(r.OK, r.Error, r.IP, r.Scope, r.Via);
  o["sent"] = r.Sent;
  o["recv"] = r.Recv;
  o["loss_pct"] = r.LossPct;
  putIfSet(o, "avg_ms", r.AvgMs);
  // Written even when no command exists, then as null.
  o["cmd"] = optTextList(r.Cmd);
  return o;
}

Json toJSON(const httpResult& r) {
  Json o = addrHead(r.OK, r.Error, r.IP, r.Scope, r.Via);
  o["url"] = r.URL;
  putIfNotEmpty(o, "sni", r.SNI);
  // 0 stands for no status, so the member is missing instead of showing a code that no server
  // sent.
  if (r.Status != 0) o["status"] = r.Status;
  o["elapsed_ms"] = r.ElapsedMs;
  o["tls"] = r.TLS;
  return o;
}

Json toJSON(const tcpResult& r) {
  Json o = addrHead(r.OK, r.Error, r.IP, r.Scope, r.Via);
  o["port"] = r.Port;
  putIfNotEmpty(o, "service", r.Service);
  o["elapsed_ms"] = r.ElapsedMs;
  return o;
}

Json toJSON(const traceResult& r) {
  Json o = Json::object();
  o["ok"] = r.OK;
  putIfNotEmpty(o, "error", r.Error);
  o["cmd"] = optTextList(r.Cmd);
  putList(o, "hops", r.Hops);
  putIfNotEmpty(o, "raw", r.Raw);
  return o;
}

Json toJSON(const testResult& r) {
  Json o = Json::object();
  o["ok"] = r.OK;
  putIfNotEmpty(o, "error", r.Error);
  // Cmd is a plain list in this record, so an empty one is what becomes null here.
  o["cmd"] = textList(r.Cmd);
  if (r.Summary) o["summary"] = toJSON(*r.Summary);
  if (!r.RawEnd.empty()) {
    // Embedded as a JSON value, not as a string. The text comes from our own iperf3 reader;
    // should it ever not parse, the member is left out rather than spoiling the whole report.
    Result<Json> end = parseJSON(r.RawEnd);
    if (end.ok()) o["iperf_end"] = std::move(end.value);
  }
  return o;
}

// The first four members are written for each target, with tests as null when empty. The probe
// parts appear only if they hold a result.
Json toJSON(const serverResult& r) {
  Json o = Json::object();
  o["label"] = r.Label;
  o["server"] = r.Server;
  o["port"] = r.Port;
  o["tests"] = textList(r.Tests);
  if (r.DNS) o["dns"] = toJSON(*r.DNS);
  putList(o, "pings", r.Pings);
  putList(o, "http", r.HTTP);
  putList(o, "tcp", r.TCP);
  if (r.Traceroute) o["traceroute"] = toJSON(*r.Traceroute);
  if (r.Upload) o["upload"] = toJSON(*r.Upload);
  if (r.Download) o["download"] = toJSON(*r.Download);
  return o;
}

}  // namespace zel
