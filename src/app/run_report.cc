/*
 * Turns a run's targets, metadata and server results into the JSON tree that is sent as the
 * report. The params are built first from the targets and then handed to the report builder, which
 * embeds them unchanged beside the results. Member order is part of the output, because objects
 * keep the order of insertion.
 */
#include "app/run_report.h"

#include <algorithm>

#include "app/run.h"
#include "base/product.h"
#include "base/site.h"
#include "platform/os.h"
#include "report/records_json.h"

namespace zel {
namespace {

// Map-valued report members are written with their keys in byte order.
void sortKeys(Json& obj) {
  std::vector<std::pair<std::string, Json>> items;
  // Moving the values leaves obj hollow until the last line replaces it; nested objects keep their
  // own order.
  for (auto& [k, v] : obj.items()) items.emplace_back(k, std::move(v));
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json sorted = Json::object();
  for (auto& [k, v] : items) sorted[k] = std::move(v);
  obj = std::move(sorted);
}

// The keys are inserted in byte order by hand, as sortKeys doesn't reach in here; put a new one in
// its place.
Json serverParams(const Target& t) {
  Json s = Json::object();
  s["do_dns"] = t.DoDNS;
  s["do_http"] = t.DoHTTP;
  s["do_iperf"] = t.DoIperf;
  s["do_ping"] = t.DoPing;
  s["host"] = t.Host;
  s["http_path"] = t.HTTPPath;
  s["http_port"] = t.HTTPPort;
  s["http_scheme"] = t.HTTPScheme;
  s["label"] = t.Label;
  s["port"] = t.Port;
  // No ports gives null, not an empty array.
  s["tcp_ports"] = t.TCPPorts.empty() ? Json(nullptr) : Json(t.TCPPorts);
  return s;
}

}  // namespace

Json buildParams(const std::vector<Target>& targets, const runMeta& meta) {
  Json p = Json::object();
  p["duration_s"] = 5;
  p["parallel"] = 1;
  p["protocol"] = "tcp";
  p["omit_s"] = 0;
  p["tests"] = Json::array({"dns", "ping", "http", "https", "traceroute", "upload", "download"});
  Json servers = Json::array();
  for (const Target& t : targets) servers.push_back(serverParams(t));
  p["servers"] = std::move(servers);
  meta.apply(p);
  // Must follow apply, which appends its members last: "description" then moves ahead of
  // "duration_s".
  sortKeys(p);
  return p;
}

Json buildRunReport(const reportHost& host, Json params, const std::vector<serverResult>& results, bool ok,
                    const std::string& error, const runMeta& meta) {
  Json report = Json::object();
  // Written even when empty, unlike the copy in params.
  report["description"] = meta.Description;
  report["error"] = error;
  report["fachbereich"] = meta.Fachbereich;
  report["host"] = Json{{"arch", archName()},     {"hostname", host.HostName},   {"os", osName()},
                        {"os_version", host.OSVersion}, {"source_ip", host.SourceIP}, {"username", host.User}};
  report["ok"] = ok;
  report["params"] = std::move(params);
  report["program"] = Json{{"name", std::string(kProductName)}, {"vendor", std::string(site::creditLine())},
                           {"version", std::string(kVersion)}};
  Json list = Json::array();
  for (const serverResult& r : results) list.push_back(toJSON(r));
  report["results"] = std::move(list);
  return report;
}

}  // namespace zel
