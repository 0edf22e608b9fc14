// The fixed probe sequence of one target.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "iperf/records.h"
#include "portal/target.h"
#include "probes/records.h"
#include "report/server_result.h"

namespace zel {

// The probes measureTarget calls; tests replace some of them.
struct Probes {
  std::function<dnsResult(const std::string& host)> dns;
  std::function<pingResult(const std::string& ip, const std::string& scope, const std::string& via)> ping;
  std::function<httpResult(const std::string& ip, const std::string& scope, const std::string& via,
                           const std::string& scheme, const Target& t)>
      http;
  std::function<tcpResult(const std::string& ip, const std::string& scope, const std::string& via,
                          int64_t port)>
      tcp;
  std::function<traceResult(const std::string& host)> trace;
  std::function<testResult(const std::string& iperfPath, bool download, const Target& t)> iperf;
};

// The real probes.
Probes realProbes();

struct TargetOutcome {
  serverResult result;
  std::string error;  // the target's first failure; empty when nothing failed
};

// Whether the target runs the throughput tests: its own switch, or the default for a target
// that asks for nothing else.
bool wantsThroughput(const Target& t);

TargetOutcome measureTarget(const LogSink& log, const std::string& iperfPath, Target t,
                            const Probes& probes = realProbes());

// "host:port, [v6]:port, ..."
std::string formatTargetHosts(const std::vector<Target>& targets);

}  // namespace zel
