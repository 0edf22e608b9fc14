// The run report as the portal receives it, built from the run's records and nothing else.
#pragma once

#include <string>
#include <vector>

#include "base/json_write.h"
#include "portal/target.h"
#include "report/server_result.h"

namespace zel {

struct runMeta;

// The computer's facts as the report's "host" object holds them.
struct reportHost {
  std::string HostName;
  std::string User;
  std::string OSVersion;
  std::string SourceIP;
};

// The report's "params": the fixed test parameters, one "servers" object per target as
// loaded, and the department and description when set.
Json buildParams(const std::vector<Target>& targets, const runMeta& meta);

// The whole report: program, host, params, results, verdict, department and description.
Json buildRunReport(const reportHost& host, Json params, const std::vector<serverResult>& results, bool ok,
                    const std::string& error, const runMeta& meta);

}  // namespace zel
