#include "app/run.h"

#include <algorithm>
#include <vector>

#include "app/departments.h"
#include "app/host_facts.h"
#include "app/link_context.h"
#include "app/measure_target.h"
#include "app/report_post.h"
#include "app/run_report.h"
#include "app/run_world.h"
#include "app/warm_up.h"
#include "app/console.h"
#include "base/product.h"
#include "base/site.h"
#include "base/text.h"
#include "iperf/provision.h"
#include "platform/os.h"
#include "portal/targets.h"
#include "portal/tls_trust.h"
#include "report/records_json.h"
#include "report/result_lines.h"

namespace zel {
namespace {

constexpr size_t kDescriptionLimit = 800;

// Runs the given cleanup once when the run ends, whichever way it ends.
struct CleanupGuard {
  std::function<void()> fn;
  ~CleanupGuard() {
    if (fn) fn();
  }
};

}  // namespace

void runMeta::apply(Json& params) const {
  if (!Fachbereich.empty()) params["fachbereich"] = Fachbereich;
  if (!Description.empty()) params["description"] = Description;
}

runWorld systemRunWorld() {
  runWorld w;
  w.link = systemLinkWorld();
  w.post = [](const LogSink& log, const Json& report) { return postReport(log, report, siteReportPost()); };
  return w;
}

int runMeasurement(LogSink log, runMeta meta, ResultsSink results) {
  return runMeasurementIn(std::move(log), std::move(meta), std::move(results), systemRunWorld());
}

int runMeasurementIn(LogSink log, runMeta meta, ResultsSink results, const runWorld& world) {
  if (!log) log = cliLog;

  log(std::string(kOrgLine));
  log(std::string(kProductLine));
  log(std::string(site::creditLine()));
  log("");
  log("Lade Messziele vom Portal …");

  // The portal certificate folder is there for the user from the first run on; the pool that
  // reads it is made only when a connection needs more than the system's trust.
  ensureExtractedCerts();

  auto loaded = loadTargets();
  if (!loaded.ok()) {
    log(oneLine("Fehler: Serverliste: " + loaded.err.text));
    return 1;
  }
  const std::vector<Target>& targets = loaded.value;
  log(std::to_string(targets.size()) + " Ziele: " + formatTargetHosts(targets));
  log("");

  // The tools' output is parsed, and the report sent, right after each tool ends: what that
  // needs is built now, on another thread, while the helper is prepared and the first tools run.
  WarmUp warm;
  startWarmUp(&warm, std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.DoPing; }),
              std::any_of(targets.begin(), targets.end(), wantsThroughput));

  std::string iperfPath;
  CleanupGuard cleanup;
  // A target that asks for nothing gets the throughput tests in its sequence, so it counts
  // here too: otherwise its tests would run without a client and fail.
  if (std::any_of(targets.begin(), targets.end(), wantsThroughput)) {
    IperfProvision prov = prepareIperf();
    cleanup.fn = prov.cleanup;
    if (prov.err) {
      log(oneLine("Fehler: iperf3 nicht verfügbar: " + prov.err.text));
      return 1;
    }
    iperfPath = prov.iperfPath;
  }

  const std::string sourceIP = localIPToward(targets.front().Host, static_cast<int>(targets.front().Port));
  const std::string host = hostName();
  const std::string user = currentUser();

  meta.Description = cutBytes(trim(meta.Description), kDescriptionLimit);
  meta.Fachbereich = normalizeFachbereich(meta.Fachbereich);
  Json params = buildParams(targets, meta);

  log("Host:     " + host);
  log("Nutzer:   " + user);
  log("System:   " + osName() + "/" + archName());
  if (!sourceIP.empty()) log("Quell-IP: " + sourceIP);
  logLinkContext(log, sourceIP, targets.front().Host, world.link);
  if (!meta.Fachbereich.empty()) log("FB:       " + meta.Fachbereich);
  if (!meta.Description.empty()) log("Notiz:    " + meta.Description);
  log("");

  std::vector<serverResult> done;
  bool allOK = true;
  std::string firstError;
  for (size_t i = 0; i < targets.size(); ++i) {
    const Target& t = targets[i];
    log(formatTargetHeading(i + 1, targets.size(), t.Label, t.Host));
    TargetOutcome o = measureTarget(log, iperfPath, t);
    done.push_back(std::move(o.result));
    if (results) results(done);
    if (!o.error.empty()) {
      allOK = false;
      if (firstError.empty()) firstError = o.error;
    }
  }

  const Json report =
      buildRunReport({host, user, osVersion(), sourceIP}, std::move(params), done, allOK, firstError, meta);

  log("Sende Ergebnis an das VKR-Portal …");
  return world.post(log, report);
}

}  // namespace zel
