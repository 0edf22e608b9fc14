// The last step of a run: the report posted to the portal, and kept as a file when the portal
// cannot take it.
#pragma once

#include <string>

#include "app/run.h"
#include "base/json_write.h"
#include "portal/portal_client.h"

namespace zel {

// Where the report goes and where it is kept when it cannot go there.
struct reportPost {
  std::string URL;                          // the portal's run URL
  long LimitSeconds = kPostLimitSeconds;     // whole-exchange time limit of the POST
  Result<std::string> UnsentDir;            // folder for unsent reports, or why there is none
};

// The site's portal and the per-user folder "unsent".
reportPost siteReportPost();

// Posts the report and logs the outcome: "Gespeichert (Lauf-ID …)." and the closing line on
// success (0); on failure "Fehler: Portal: …" and, when the report had been encoded, one line
// about the file that holds what was sent (1).
int postReport(const LogSink& log, const Json& report, const reportPost& to);

}  // namespace zel
