/*
 * Sends the finished report to the portal and turns the outcome into log lines and a status of 0
 * or 1. The encoded body comes back through sent, and the failure branch keeps those bytes in the
 * unsent folder.
 */
#include "app/report_post.h"

#include <chrono>

#include "base/site.h"
#include "portal/portal_client.h"
#include "portal/unsent_reports.h"
#include "report/result_lines.h"

namespace zel {

reportPost siteReportPost() {
  return reportPost{std::string(site::portalRunURL()), kPostLimitSeconds, unsentReportDir()};
}

int postReport(const LogSink& log, const Json& report, const reportPost& to) {
  std::string sent;
  auto posted = postPortalTo(to.URL, report, &sent, to.LimitSeconds);
  if (!posted.ok()) {
    log(oneLine("Fehler: Portal: " + posted.err.text));
    // A report that could not even be encoded was never sent: there is nothing to keep.
    if (!sent.empty()) {
      // UnsentDir may itself hold an error, which then goes straight into the log line.
      Result<std::string> kept = to.UnsentDir;
      if (kept.ok()) kept = keepUnsentReport(to.UnsentDir.value, sent, std::chrono::system_clock::now());
      log(unsentReportLine(kept));
    }
    return 1;
  }
  log("Gespeichert (Lauf-ID " + renderRunID(posted.value) + ").");
  log("Fertig — Fenster bleibt 3 Minuten offen oder Ende.");
  return 0;
}

}  // namespace zel
