#include "app/link_context.h"

#include <optional>

#include "app/link_lines.h"
#include "base/text.h"
#include "portal/proxy.h"
#include "probes/ping.h"

namespace zel {
namespace {

// The address without brackets and zone, in lower case, for comparing a gateway with a host.
std::string bareAddress(std::string s) {
  s = toLower(trim(s));
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  if (size_t pct = s.find('%'); pct != std::string::npos) s.resize(pct);
  return s;
}

void logIfAny(const LogSink& log, const std::string& line) {
  if (!line.empty()) log(line);
}

}  // namespace

linkWorld systemLinkWorld() {
  linkWorld w;
  w.facts = localLinkFacts;
  // The ping probe's tool, patterns and time limit; its record stays here.
  w.ping = [](const std::string& ip) { return runPing(ip, "", ""); };
  w.portalProxy = portalProxyHostPort;
  w.userProxy = currentSystemProxy;
  return w;
}

void logLinkContext(const LogSink& log, const std::string& sourceIP, const std::string& firstHost,
                    const linkWorld& world) {
  linkFacts facts;
  if (!sourceIP.empty() && world.facts) facts = world.facts(sourceIP);
  logIfAny(log, formatNetLine(facts));
  if (facts.WiFi) logIfAny(log, formatWifiLine(*facts.WiFi));

  std::optional<pingResult> echo;
  if (facts.Gateway && !facts.Gateway->empty()) {
    const bool isTarget = bareAddress(*facts.Gateway) == bareAddress(firstHost);
    if (!isTarget && facts.Kind != LinkKind::Loopback && world.ping) echo = world.ping(*facts.Gateway);
    log(formatGatewayLine(*facts.Gateway, echo ? &*echo : nullptr));
  }
  if (world.portalProxy) logIfAny(log, formatPortalProxyLine(world.portalProxy()));
  if (world.userProxy) logIfAny(log, formatSystemProxyLine(world.userProxy()));
  for (const std::string& hint : linkHints(facts, echo ? &*echo : nullptr)) log(hint);
}

}  // namespace zel
