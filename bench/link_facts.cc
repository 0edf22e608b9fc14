// What reading the local link's facts costs a run, without the gateway's ping: the outgoing
// interface, its Wi-Fi connection and gateway, the portal's proxy and the user's system proxy,
// for the source address toward the given host (default 127.0.0.1). Prints the median and the
// largest of N rounds, each in a fresh state as far as the process allows (the first round
// includes loading the libraries; it is printed on its own).
//
// Usage: link_facts [HOST [N]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/host_facts.h"
#include "platform/link.h"
#include "portal/proxy.h"

int main(int argc, char** argv) {
  using namespace zel;
  using Clock = std::chrono::steady_clock;
  const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
  const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const std::string source = localIPToward(host, 5201);
  std::vector<double> ms;
  std::string kind;
  for (int i = 0; i < n; ++i) {
    auto t = Clock::now();
    linkFacts f = localLinkFacts(source);
    systemProxy sys = currentSystemProxy();
    std::string portal = portalProxyHostPort();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    kind = f.Adapter.value_or("-") + (f.Gateway ? " via " + *f.Gateway : "") + (sys.PAC.empty() ? "" : " PAC") +
           (portal.empty() ? "" : " proxy");
  }
  const double first = ms.front();
  std::vector<double> rest(ms.begin() + (n > 1 ? 1 : 0), ms.end());
  std::sort(rest.begin(), rest.end());
  std::printf("source %s (%s): first %.2f ms, then median %.2f ms, max %.2f ms over %zu rounds\n", source.c_str(),
              kind.c_str(), first, rest[rest.size() / 2], rest.back(), rest.size());
  return 0;
}
