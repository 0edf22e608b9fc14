// The run report of a run whose link facts are rich (Wi-Fi, gateway, proxies) is byte for byte
// what the report builder makes from the run's own records: none of the facts reach the portal.
#include "app/run_report.h"

#include <gtest/gtest.h>

#include "app/host_facts.h"
#include "app/run.h"
#include "app/run_world.h"
#include "base/text.h"
#include "platform/os.h"
#include "portal/targets.h"
#include "support/support.h"

namespace zel {
namespace {

TEST(RunReport, LinkFactsStayOutOfThePostedReport) {
  test::TempDir dir;
  // A refused iperf3 port: the run is quick and its records are complete.
  test::ScopedEnv targets("ZEL_IPERF_TARGETS", "127.0.0.1:1"), cache("XDG_CACHE_HOME", dir.path);

  runWorld world;
  world.link.facts = [](const std::string&) {
    return linkFacts{LinkKind::WiFi, "wlp-secret-adapter", 866, 1500,
                     wifiFacts{"Secret-SSID", 31, -81, 5180, 36, "ac", 433}, "192.0.2.1"};
  };
  world.link.ping = [](const std::string& ip) {
    pingResult r;
    r.IP = ip;
    r.Recv = 2;
    r.AvgMs = 42.0;
    return r;
  };
  world.link.portalProxy = [] { return std::string("proxy.example:3128"); };
  world.link.userProxy = [] { return systemProxy{"http://wpad.example/wpad.dat", "sysproxy.example:8080"}; };
  std::string posted;
  world.post = [&](const LogSink&, const Json& report) {
    auto bytes = writeJSON(report);
    posted = bytes.value;
    return bytes.ok() ? 0 : 1;
  };
  std::vector<std::string> log;
  std::vector<serverResult> records;
  const int status = runMeasurementIn([&](const std::string& l) { log.push_back(l); }, runMeta{"info", " Notiz "},
                                      [&](std::vector<serverResult> r) { records = std::move(r); }, world);
  ASSERT_EQ(status, 0) << join(log, "\n");

  // The facts were logged ...
  for (const char* line : {"Netz:     WLAN „wlp-secret-adapter“ · 866 Mbit/s · MTU 1500",
                           "WLAN:     „Secret-SSID“ · Signal 31 % (-81 dBm) · 5 GHz Kanal 36 · 802.11ac · 433 Mbit/s",
                           "Gateway:  192.0.2.1 · 2/3 · 42.0 ms", "Proxy:    Portal über proxy.example:3128"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
  // ... and the report is what the builder makes of the records alone.
  auto loaded = loadTargets();
  ASSERT_TRUE(loaded.ok());
  const runMeta meta{"info", "Notiz"};
  // The verdict is the run's own (the refused port's error text).
  const Json sent = Json::parse(posted);
  ASSERT_FALSE(sent.at("ok").get<bool>());
  const Json expected = buildRunReport({hostName(), currentUser(), osVersion(), localIPToward("127.0.0.1", 1)},
                                       buildParams(loaded.value, meta), records, false,
                                       sent.at("error").get<std::string>(), meta);
  auto want = writeJSON(expected);
  ASSERT_TRUE(want.ok());
  EXPECT_EQ(posted, want.value);
  for (const char* secret : {"Secret-SSID", "wlp-secret-adapter", "192.0.2.1", "proxy.example", "wpad"})
    EXPECT_FALSE(contains(posted, secret)) << secret;
}

}  // namespace
}  // namespace zel
