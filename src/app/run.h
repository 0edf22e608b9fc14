// The measurement run driver shared by the console and the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/json_write.h"
#include "report/server_result.h"

namespace zel {

using LogSink = std::function<void(const std::string&)>;
using ResultsSink = std::function<void(std::vector<serverResult>)>;

struct runMeta {
  std::string Fachbereich;
  std::string Description;
  // Adds "fachbereich" and "description" to params when not empty.
  void apply(Json& params) const;
};

// One complete run; returns 0 when the portal accepted the report, else 1.
int runMeasurement(LogSink log, runMeta meta, ResultsSink results);

// The same with what the run reaches outside its measurements replaced (tests).
struct runWorld;
int runMeasurementIn(LogSink log, runMeta meta, ResultsSink results, const runWorld& world);

}  // namespace zel
