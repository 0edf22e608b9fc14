// Cost of the probes beyond the network work itself: each probe against a loopback target,
// next to the bare tool doing the same (ping, curl's own time_total, a TCP connect).
//
// Usage: probe_overhead N HTTP_PORT HTTPS_PORT CA_FILE TCP_PORT
// (bench/probe_overhead.sh starts the loopback listeners and passes these.)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/text.h"
#include "platform/net.h"
#include "platform/process.h"
#include "portal/target.h"
#include "probes/http_probe.h"
#include "probes/ping.h"
#include "probes/tcp_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Mean wall time of fn over n runs, in milliseconds; fn returns false on a failed run.
double meanMs(int n, const std::function<bool()>& fn, int* failures) {
  double total = 0;
  for (int i = 0; i < n; ++i) {
    auto t = Clock::now();
    if (!fn()) ++*failures;
    total += msSince(t);
  }
  return total / n;
}

// curl's own measure of one exchange (connect, TLS, request, response), without its start-up.
bool curlTime(const std::string& url, const std::string& dial, const std::string& ca, double* ms) {
  zel::ProcessSpec proc;
  proc.program = "curl";
  proc.args = {"-s", "-o", "/dev/null", "--noproxy", "*", "--http1.1", "--connect-to", "::" + dial,
               "-w", "%{time_total}", url};
  if (!ca.empty()) proc.args.insert(proc.args.begin(), {"--cacert", ca});
  proc.deadline = std::chrono::seconds(15);
  zel::ProcessResult r = zel::runProcess(proc);
  if (r.runError) return false;
  *ms = std::strtod(r.out.c_str(), nullptr) * 1000;
  return true;
}

void row(const char* name, double ours, double bare) {
  std::printf("%-8s probe %9.3f ms   bare %9.3f ms   overhead %8.3f ms\n", name, ours, bare, ours - bare);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s N HTTP_PORT HTTPS_PORT CA_FILE TCP_PORT\n", argv[0]);
    return 2;
  }
  const int n = std::max(1, std::atoi(argv[1]));
  const int httpPort = std::atoi(argv[2]), httpsPort = std::atoi(argv[3]);
  const std::string ca = argv[4];
  const int tcpPort = std::atoi(argv[5]);
  const int pings = std::min(n, 3);  // each takes about two seconds (three requests a second apart)
  int fail = 0;

  double ping = meanMs(pings, [] { return zel::runPing("127.0.0.1", "private", "system").OK; }, &fail);
  double bare = meanMs(pings, [] {
    zel::ToolCommand c = zel::pingArgs("127.0.0.1");
    return !zel::runProcess({c.program, c.args, "", std::chrono::seconds(12), true}).runError;
  }, &fail);
  row("ping", ping, bare);
  // The two-second runs above drown the probe's own work in scheduling noise; this is that
  // work alone (text clean-up and the five patterns) on a real output.
  zel::ToolCommand pc = zel::pingArgs("127.0.0.1");
  std::string out = zel::runProcess({pc.program, pc.args, "", std::chrono::seconds(12), true}).out;
  double parse = meanMs(1000, [&] {
    zel::pingResult r;
    zel::parsePingOutput(zel::dropInvalidUTF8(out), &r);
    return r.Recv == 3;
  }, &fail);
  std::printf("%-8s parse %9.3f ms\n", "ping", parse);

  for (const std::string scheme : {"http", "https"}) {
    zel::Target t;
    t.Host = "localhost";
    t.HTTPScheme = scheme;
    t.HTTPPort = scheme == "http" ? httpPort : httpsPort;
    t.HTTPPath = "/ok";
    std::string lastError;
    double ours = meanMs(n, [&] {
      zel::httpResult r = zel::runHTTP("127.0.0.1", "private", "system", scheme, t);
      if (!r.OK) lastError = r.Error;
      return r.OK;
    }, &fail);
    double curlTotal = 0;
    int curlRuns = 0;
    for (int i = 0; i < n; ++i) {
      double ms = 0;
      if (curlTime(scheme + "://localhost:" + std::to_string(t.HTTPPort) + "/ok",
                   "127.0.0.1:" + std::to_string(t.HTTPPort), scheme == "https" ? ca : "", &ms)) {
        curlTotal += ms;
        ++curlRuns;
      } else {
        ++fail;
      }
    }
    row(scheme.c_str(), ours, curlRuns ? curlTotal / curlRuns : 0);
    if (!lastError.empty()) std::printf("  last %s error: %s\n", scheme.c_str(), lastError.c_str());
  }

  double tcp = meanMs(n, [&] { return zel::runTCP("127.0.0.1", "private", "system", tcpPort).OK; }, &fail);
  double connect = meanMs(n, [&] {
    return !zel::tcpConnectClose("127.0.0.1", tcpPort, std::chrono::seconds(3));
  }, &fail);
  row("tcp", tcp, connect);

  if (fail) std::printf("%d failed runs\n", fail);
  return fail ? 1 : 0;
}
