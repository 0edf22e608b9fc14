/*
 * Runs one target's checks in a fixed order, DNS, ping, HTTP, TCP and then route and throughput,
 * through the callables in Probes. The DNS answer supplies the address list that the ping, HTTP
 * and TCP loops share, while the later steps work from the host or the target itself. Each step
 * stores its record in the result and logs a line, and the first error text offered is the one
 * that stays.
 */
#include "app/measure_target.h"

#include "iperf/iperf_test_run.h"
#include "probes/dns_check.h"
#include "probes/http_probe.h"
#include "probes/ping.h"
#include "probes/tcp_probe.h"
#include "probes/traceroute.h"
#include "base/text.h"
#include "report/result_lines.h"

namespace zel {
namespace {

void setOnce(std::string& error, const std::string& text) {
  if (error.empty() && !text.empty()) error = text;
}

}  // namespace

bool wantsThroughput(const Target& t) {
  return t.DoIperf || (!t.DoDNS && !t.DoPing && !t.DoHTTP && t.TCPPorts.empty());
}

Probes realProbes() {
  return Probes{runDNS, runPing, runHTTP, runTCP, runTraceroute, runIperf};
}

TargetOutcome measureTarget(const LogSink& log, const std::string& iperfPath, Target t, const Probes& probes) {
  auto line = [&](const std::string& s) { log("  " + s); };
  TargetOutcome out;
  std::string& err = out.error;
  serverResult& r = out.result;

  // A target that asks for nothing gets the throughput tests; the caller's list stays unchanged.
  t.DoIperf = wantsThroughput(t);

  r.Label = t.Label;
  r.Server = t.Host;
  r.Port = t.Port;
  r.Tests = t.testNames();

  // Ping, HTTP and TCP work on addresses, so they need the lookup even when DNS was not asked for.
  // A throughput-only target skips it and leaves r.DNS empty.
  const bool wantsAddresses = t.DoPing || t.DoHTTP || !t.TCPPorts.empty();
  if (t.DoDNS || wantsAddresses) {
    r.DNS = probes.dns(t.Host);
    // A lookup made only for its addresses gets a plain address line, and its failure does not
    // become the target's error.
    if (t.DoDNS) {
      line(formatDNS(&*r.DNS));
      if (!r.DNS->OK) setOnce(err, r.DNS->Error);
    } else {
      log("  DNS (Auflösung)  System [" + join(r.DNS->System.IPs, ", ") + "]  Public [" +
          join(r.DNS->Public.IPs, ", ") + "]");
    }
  }

  std::vector<addrProbe> addrs = addrsFromDNS(r.DNS);
  // Set before the loops, so this text wins over the "ohne Erfolg" errors that follow when a loop
  // has no address to try.
  if (addrs.empty() && wantsAddresses) {
    log("  keine aufgelösten Adressen");
    setOnce(err, "keine IP für Ping/HTTP/TCP");
  }

  if (t.DoPing) {
    for (const addrProbe& a : addrs) {
      r.Pings.push_back(probes.ping(a.IP, a.Scope, a.Via));
      const pingResult& p = r.Pings.back();
      line(formatPing(p));
      if (!p.OK) setOnce(err, p.Error);
    }
  }

  if (t.DoHTTP) {
    bool anyOK = false;
    for (const addrProbe& a : addrs) {
      for (const char* scheme : {"http", "https"}) {
        r.HTTP.push_back(probes.http(a.IP, a.Scope, a.Via, scheme, t));
        line(formatHTTP(r.HTTP.back()));
        anyOK = anyOK || r.HTTP.back().OK;
      }
    }
    // One success across all addresses and both schemes is enough; single failures stay visible in
    // r.HTTP.
    if (!anyOK) setOnce(err, "HTTP und HTTPS ohne Erfolg");
  }

  if (!t.TCPPorts.empty()) {
    bool anyOK = false;
    for (const addrProbe& a : addrs) {
      for (int64_t port : t.TCPPorts) {
        r.TCP.push_back(probes.tcp(a.IP, a.Scope, a.Via, port));
        line(formatTCP(r.TCP.back()));
        anyOK = anyOK || r.TCP.back().OK;
      }
    }
    if (!anyOK) setOnce(err, "kein TCP-Port offen");
  }

  if (t.DoIperf) {
    r.Traceroute = probes.trace(t.Host);
    line(formatTrace(&*r.Traceroute));
    r.Upload = probes.iperf(iperfPath, false, t);
    line(formatTest("Upload", &*r.Upload));
    r.Download = probes.iperf(iperfPath, true, t);
    line(formatTest("Download", &*r.Download));
    // Upload is offered first, so its text wins when both directions fail. A failed trace is
    // recorded and logged only.
    if (!r.Upload->OK) setOnce(err, r.Upload->Error);
    if (!r.Download->OK) setOnce(err, r.Download->Error);
  }
  return out;
}

std::string formatTargetHosts(const std::vector<Target>& targets) {
  std::vector<std::string> parts;
  for (const Target& t : targets) parts.push_back(joinHostPort(t.Host, t.Port));
  return join(parts, ", ");
}

}  // namespace zel
