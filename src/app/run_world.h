// What a run reaches beyond its measurements: the facts of the local link, and the portal
// that takes the report.
#pragma once

#include <functional>

#include "app/link_context.h"
#include "app/run.h"
#include "base/json_write.h"

namespace zel {

struct runWorld {
  linkWorld link;
  // Posts the report and logs the outcome; the run's status.
  std::function<int(const LogSink& log, const Json& report)> post;
};

// The system's link facts and the site's portal.
runWorld systemRunWorld();

}  // namespace zel
