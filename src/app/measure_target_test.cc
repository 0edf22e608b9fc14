/*
 * Checks measureTarget against scripted probes: which calls it makes and in what order, which
 * lines it logs and which error it reports. A FakeWorld holds the answers and the list of calls,
 * and the callables it hands out write into that list. Tests adjust its fields, run measureTarget
 * and then read the calls, the outcome or the logged lines. The last test covers formatTargetHosts
 * alone.
 */
#include "app/measure_target.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Probes that answer from fixed records and note every call.
struct FakeWorld {
  dnsResult dns;
  bool pingOK = true, httpOK = true, tcpOK = true, upOK = true, downOK = true;
  std::string onlyOK;  // when set, the one HTTP or TCP call of this name succeeds, its siblings fail
  std::vector<std::string> calls;

  // The lambdas capture this, so the FakeWorld must outlive the returned Probes and stay where it
  // is while they are in use.
  Probes probes() {
    Probes p;
    p.dns = [this](const std::string& h) {
      calls.push_back("dns " + h);
      dnsResult r = dns;
      r.QName = h;
      return r;
    };
    p.ping = [this](const std::string& ip, const std::string& scope, const std::string& via) {
      calls.push_back("ping " + ip);
      pingResult r;
      r.IP = ip, r.Scope = scope, r.Via = via, r.OK = pingOK, r.Recv = pingOK ? 3 : 0;
      if (!pingOK) r.Error = "kein Echo";
      return r;
    };
    p.http = [this](const std::string& ip, const std::string& scope, const std::string&, const std::string& scheme,
                    const Target&) {
      calls.push_back(scheme + " " + ip);
      httpResult r;
      const bool succeeds = onlyOK.empty() ? httpOK : calls.back() == onlyOK;
      r.IP = ip, r.Scope = scope, r.OK = succeeds, r.TLS = scheme == "https", r.Status = succeeds ? 200 : 0;
      if (!succeeds) r.Error = "refused";
      return r;
    };
    p.tcp = [this](const std::string& ip, const std::string&, const std::string&, int64_t port) {
      calls.push_back("tcp " + ip + " " + std::to_string(port));
      tcpResult r;
      const bool succeeds = onlyOK.empty() ? tcpOK : calls.back() == onlyOK;
      r.IP = ip, r.Port = port, r.OK = succeeds;
      if (!succeeds) r.Error = "refused";
      return r;
    };
    p.trace = [this](const std::string& h) {
      calls.push_back("trace " + h);
      traceResult r;
      // The trace fails whenever it is called, so a throughput test that expects an empty error
      // also proves that this failure does not count.
      r.OK = false;
      r.Error = "keine Hop-Zeilen";
      return r;
    };
    p.iperf = [this](const std::string&, bool download, const Target&) {
      calls.push_back(download ? "download" : "upload");
      testResult r;
      r.OK = download ? downOK : upOK;
      if (!r.OK) r.Error = download ? "down failed" : "up failed";
      return r;
    };
    return p;
  }
};

// The first address comes from the system resolver alone and the second from both, so a test can
// tell the two Via values apart.
dnsResult twoAddresses() {
  dnsResult d;
  d.OK = true;
  d.System.Resolver = "system";
  d.System.IPs = {"10.0.0.1", "192.0.2.7"};
  d.Public.IPs = {"192.0.2.7"};
  return d;
}

TEST(MeasureTarget, IperfOnlyTargetSkipsDNS) {
  FakeWorld w;
  std::vector<std::string> lines;
  Target t;
  t.Label = t.Host = "srv";
  t.DoIperf = true;
  auto o = measureTarget([&](const std::string& s) { lines.push_back(s); }, "/x/iperf3", t, w.probes());
  EXPECT_EQ(w.calls, (std::vector<std::string>{"trace srv", "upload", "download"}));
  EXPECT_FALSE(o.result.DNS.has_value());
  EXPECT_EQ(o.result.Tests, (std::vector<std::string>{"traceroute", "upload", "download"}));
  // One line each for route, upload and download; no DNS line precedes them because no lookup ran.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "  Route  FEHLER  keine Hop-Zeilen");
  EXPECT_EQ(lines[1].substr(0, 8), "  Upload");
  EXPECT_EQ(o.error, "");  // a failed trace is never the target's error
}

TEST(MeasureTarget, NoSwitchesMeansThroughput) {
  FakeWorld w;
  w.upOK = false;
  w.downOK = false;
  Target t;
  t.Host = "srv";
  auto o = measureTarget([](const std::string&) {}, "", t, w.probes());
  EXPECT_EQ(o.result.Tests, (std::vector<std::string>{"traceroute", "upload", "download"}));
  // Both directions fail here, and the upload's text is expected because it is offered first.
  EXPECT_EQ(o.error, "up failed");
}

// Each address finishes its schemes or ports before the next one starts. Two addresses with two
// schemes give four HTTP calls, and with two ports four TCP calls.
TEST(MeasureTarget, OrderAndAddressMajorLoops) {
  FakeWorld w;
  w.dns = twoAddresses();
  Target t;
  t.Host = "h";
  t.DoPing = t.DoHTTP = true;
  t.TCPPorts = {22, 443};
  std::vector<std::string> lines;
  auto o = measureTarget([&](const std::string& s) { lines.push_back(s); }, "", t, w.probes());
  EXPECT_EQ(w.calls, (std::vector<std::string>{"dns h", "ping 10.0.0.1", "ping 192.0.2.7", "http 10.0.0.1",
                                               "https 10.0.0.1", "http 192.0.2.7", "https 192.0.2.7",
                                               "tcp 10.0.0.1 22", "tcp 10.0.0.1 443", "tcp 192.0.2.7 22",
                                               "tcp 192.0.2.7 443"}));
  EXPECT_EQ(lines[0], "  DNS (Auflösung)  System [10.0.0.1, 192.0.2.7]  Public [192.0.2.7]");
  EXPECT_EQ(o.result.Pings[1].Via, "system+public-dns");
  EXPECT_EQ(o.result.Pings[0].Via, "system");
  EXPECT_EQ(o.result.HTTP.size(), 4u);
  EXPECT_EQ(o.result.TCP.size(), 4u);
  EXPECT_EQ(o.error, "");
}

// Rows let several steps fail together, and the wanted text belongs to the earliest step that
// counts. In the second row the lookup fails as well, but doDNS is off, so the ping's "kein Echo"
// is reported.
TEST(MeasureTarget, ErrorPrecedence) {
  struct Case {
    const char* name;
    bool doDNS, dnsOK, resolves, pingOK, httpOK, tcpOK;
    const char* want;
  } cases[] = {
      {"dns error first", true, false, true, false, false, false, "Public-DNS ohne Antwort"},
      {"dns not judged without switch", false, false, true, false, false, false, "kein Echo"},
      {"nothing resolves", false, false, false, true, true, true, "keine IP für Ping/HTTP/TCP"},
      {"http after ping", false, true, true, true, false, false, "HTTP und HTTPS ohne Erfolg"},
      {"tcp last", false, true, true, true, true, false, "kein TCP-Port offen"},
      {"all fine", true, true, true, true, true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld w;
    w.dns = twoAddresses();
    // The verdict and the addresses are set independently: a lookup can be marked as failed and
    // still supply addresses to the later steps.
    w.dns.OK = c.dnsOK;
    if (!c.dnsOK) w.dns.Error = "Public-DNS ohne Antwort";
    if (!c.resolves) w.dns.System.IPs.clear(), w.dns.Public.IPs.clear();
    w.pingOK = c.pingOK, w.httpOK = c.httpOK, w.tcpOK = c.tcpOK;
    Target t;
    t.Host = "h";
    t.DoDNS = c.doDNS;
    t.DoPing = t.DoHTTP = true;
    t.TCPPorts = {443};
    std::vector<std::string> lines;
    auto o = measureTarget([&](const std::string& s) { lines.push_back(s); }, "", t, w.probes());
    EXPECT_EQ(o.error, c.want);
    // The lookup's own address line is lines[0], so the note about missing addresses comes second.
    if (!c.resolves) {
      EXPECT_EQ(lines[1], "  keine aufgelösten Adressen");
      EXPECT_TRUE(o.result.Pings.empty());
    }
  }
}

// One successful try among the HTTP results, or among the TCP results, is enough.
TEST(MeasureTarget, OneSuccessIsEnough) {
  // The single success is the first or last of the four HTTP calls, or the third or second of the
  // four TCP calls. A verdict taken from the last answer alone would fail three of these rows.
  for (const char* only : {"http 10.0.0.1", "https 192.0.2.7", "tcp 192.0.2.7 22", "tcp 10.0.0.1 443"}) {
    SCOPED_TRACE(only);
    FakeWorld w;
    w.dns = twoAddresses();
    w.onlyOK = only;
    Target t;
    t.Host = "h";
    // True for names that begin with "http", which includes the "https" one.
    const bool http = std::string(only).rfind("http", 0) == 0;
    t.DoHTTP = http;
    if (!http) t.TCPPorts = {22, 443};
    auto o = measureTarget([](const std::string&) {}, "", t, w.probes());
    // All four calls are expected, so a success must not end the loops early.
    EXPECT_EQ(http ? o.result.HTTP.size() : o.result.TCP.size(), 4u);
    EXPECT_EQ(o.error, "");
  }
}

// With DoDNS alone no step needs an address, so no note about missing ones may follow the DNS
// line.
TEST(MeasureTarget, DNSOnlyLogsNoAddressLine) {
  FakeWorld w;
  Target t;
  t.Host = "h";
  t.DoDNS = true;
  std::vector<std::string> lines;
  auto o = measureTarget([&](const std::string& s) { lines.push_back(s); }, "", t, w.probes());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 5), "  DNS");
  EXPECT_EQ(o.result.Tests, (std::vector<std::string>{"dns"}));
}

// An IPv6 host contains colons itself; the brackets keep the port distinguishable from it.
TEST(FormatTargetHosts, BracketsIPv6) {
  Target a, b;
  a.Host = "srv";
  a.Port = 5201;
  b.Host = "2001:db8::1";
  b.Port = 5300;
  EXPECT_EQ(formatTargetHosts({a, b}), "srv:5201, [2001:db8::1]:5300");
}

}  // namespace
}  // namespace zel
