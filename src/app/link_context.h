// The local link a run starts from, in the log right after the source address: the outgoing
// interface, its Wi-Fi connection, how its gateway answers, the proxies, and hints for what
// these mean for the figures. Log only: none of it goes into the run report.
#pragma once

#include <functional>
#include <string>

#include "app/run.h"
#include "platform/link.h"
#include "probes/records.h"

namespace zel {

// Where the facts come from (the system, or a test).
struct linkWorld {
  std::function<linkFacts(const std::string& sourceIP)> facts;
  std::function<pingResult(const std::string& ip)> ping;
  std::function<std::string()> portalProxy;  // host:port, or "" when the portal is reached directly
  std::function<systemProxy()> userProxy;  // the system setting, which the run does not use
};

// The system's facts, the ping probe's own tool, and the portal exchange's proxy choice.
linkWorld systemLinkWorld();

// Logs the lines about the link that holds sourceIP ("" for none): first the interface and its
// Wi-Fi connection, then, after pinging the gateway (not when it is firstHost itself), the
// gateway, the proxies, and the hints. Never fails; a fact that cannot be read leaves its part out.
void logLinkContext(const LogSink& log, const std::string& sourceIP, const std::string& firstHost,
                    const linkWorld& world);

}  // namespace zel
