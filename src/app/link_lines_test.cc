#include "app/link_lines.h"

#include <gtest/gtest.h>

#include "app/link_context.h"

namespace zel {
namespace {

pingResult echo(int64_t recv, int64_t sent, std::optional<double> avg) {
  pingResult r;
  r.Recv = recv;
  r.Sent = sent;
  r.AvgMs = avg;
  return r;
}

TEST(LinkLines, NetLine) {
  struct {
    const char* name;
    linkFacts f;
    std::string want;
  } cases[] = {
      {"wired, all known", {LinkKind::Wired, "eth0", 1000, 1500}, "Netz:     Kabel „eth0“ · 1000 Mbit/s · MTU 1500"},
      {"Wi-Fi without speed", {LinkKind::WiFi, "WLAN", std::nullopt, 1500}, "Netz:     WLAN „WLAN“ · MTU 1500"},
      {"mobile", {LinkKind::Mobile, "Mobilfunk", 150, std::nullopt}, "Netz:     Mobilfunk „Mobilfunk“ · 150 Mbit/s"},
      {"tunnel", {LinkKind::Tunnel, "tun0", std::nullopt, 1420}, "Netz:     VPN „tun0“ · MTU 1420"},
      {"loopback", {LinkKind::Loopback, "lo", std::nullopt, 65536}, "Netz:     Loopback „lo“ · MTU 65536"},
      {"other", {LinkKind::Other, "ib0", 40000, 2044}, "Netz:     Netz „ib0“ · 40000 Mbit/s · MTU 2044"},
      {"kind unknown", {LinkKind::Unknown, "Ethernet 2", 100, std::nullopt}, "Netz:     „Ethernet 2“ · 100 Mbit/s"},
      {"adapter name made safe", {LinkKind::Wired, "a\nb", std::nullopt, std::nullopt}, "Netz:     Kabel „a\xEF\xBF\xBD" "b“"},
      {"nothing known", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatNetLine(c.f), c.want);
  }
}

TEST(LinkLines, WifiLine) {
  const std::string ssid33(33, 'x');
  struct {
    const char* name;
    wifiFacts w;
    std::string want;
  } cases[] = {
      {"everything, 5 GHz", {"Campus", 80, -60, 5180, 36, "ax", 573},
       "WLAN:     „Campus“ · Signal 80 % (-60 dBm) · 5 GHz Kanal 36 · 802.11ax · 573 Mbit/s"},
      {"2.4 GHz without RSSI", {"Gast", 35, std::nullopt, 2437, 6, "n", 72},
       "WLAN:     „Gast“ · Signal 35 % · 2,4 GHz Kanal 6 · 802.11n · 72 Mbit/s"},
      {"6 GHz", {"Lab", 100, -41, 6115, 33, "be", 2882},
       "WLAN:     „Lab“ · Signal 100 % (-41 dBm) · 6 GHz Kanal 33 · 802.11be · 2882 Mbit/s"},
      {"channel without band", {"X", std::nullopt, std::nullopt, std::nullopt, 149, std::nullopt, std::nullopt},
       "WLAN:     „X“ · Kanal 149"},
      {"no SSID", {std::nullopt, 50, -75, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       "WLAN:     Signal 50 % (-75 dBm)"},
      {"control characters and invalid UTF-8", {std::string("a\x1b[2Jb\x7f\xff\r\n", 10), std::nullopt},
       "WLAN:     „a\xEF\xBF\xBD[2Jb\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD“"},
      {"at most 32 bytes", {ssid33}, "WLAN:     „" + std::string(32, 'x') + "“"},
      {"nothing known", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatWifiLine(c.w), c.want);
  }
}

TEST(LinkLines, GatewayAndProxyLines) {
  const pingResult all = echo(3, 3, 1.234), none = echo(0, 3, std::nullopt);
  EXPECT_EQ(formatGatewayLine("192.168.1.1", &all), "Gateway:  192.168.1.1 · 3/3 · 1.2 ms");
  EXPECT_EQ(formatGatewayLine("fe80::1%eth0", &none), "Gateway:  fe80::1%eth0 · keine Antwort");
  EXPECT_EQ(formatGatewayLine("10.0.0.1", nullptr), "Gateway:  10.0.0.1");

  EXPECT_EQ(formatPortalProxyLine("proxy.campus:3128"), "Proxy:    Portal über proxy.campus:3128");
  EXPECT_EQ(formatPortalProxyLine(""), "");
  EXPECT_EQ(formatSystemProxyLine({"http://wpad/wpad.dat", "proxy:8080"}),
            "Proxy:    System PAC http://wpad/wpad.dat, proxy:8080 — nicht genutzt");
  EXPECT_EQ(formatSystemProxyLine({"", "proxy:8080"}), "Proxy:    System proxy:8080 — nicht genutzt");
  EXPECT_EQ(formatSystemProxyLine({"http://pac", ""}), "Proxy:    System PAC http://pac — nicht genutzt");
  EXPECT_EQ(formatSystemProxyLine({}), "");
}

TEST(LinkLines, Hints) {
  const std::string weak =
      "Hinweis: Schwaches WLAN-Signal — die Werte zeigen vor allem die Funkstrecke. Für den Netzweg per Kabel oder "
      "näher am Access Point messen.";
  const std::string vpn = "Hinweis: Der Weg zum ersten Ziel führt durch ein VPN — die Werte gelten für den Tunnel.";
  const std::string gw =
      "Hinweis: Das Gateway antwortet verzögert oder unvollständig — eine Störung im lokalen Netz ist wahrscheinlich.";
  auto wifi = [](std::optional<int> pct, std::optional<int> rssi) {
    linkFacts f{LinkKind::WiFi};
    f.WiFi = wifiFacts{"x", pct, rssi};
    return f;
  };
  const pingResult fast = echo(3, 3, 2.0), slow = echo(3, 3, 20.5), partial = echo(2, 3, 1.0),
                   silent = echo(0, 3, std::nullopt), exactly20 = echo(3, 3, 20.0);
  struct {
    const char* name;
    linkFacts f;
    const pingResult* ping;
    std::vector<std::string> want;
  } cases[] = {
      {"strong Wi-Fi, fast gateway", wifi(90, -55), &fast, {}},
      {"RSSI below -70 dBm", wifi(90, -71), nullptr, {weak}},
      {"RSSI -70 dBm is not weak", wifi(10, -70), nullptr, {}},
      {"no RSSI, signal below 40 %", wifi(39, std::nullopt), nullptr, {weak}},
      {"no RSSI, signal 40 %", wifi(40, std::nullopt), nullptr, {}},
      {"tunnel", {LinkKind::Tunnel}, nullptr, {vpn}},
      {"slow gateway", {LinkKind::Wired}, &slow, {gw}},
      {"20 ms is not slow", {LinkKind::Wired}, &exactly20, {}},
      {"partial answers", {LinkKind::Wired}, &partial, {gw}},
      {"no answer at all is no hint", {LinkKind::Wired}, &silent, {}},
      {"all three in order", [&] { auto f = wifi(20, -80); f.Kind = LinkKind::Tunnel; return f; }(), &slow,
       {weak, vpn, gw}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linkHints(c.f, c.ping), c.want);
  }
}

// The order of the lines, the gateway ping only where it tells something, and nothing from
// a source address that is not known.
TEST(LinkContext, LogsInOrderAndPingsOnlyAForeignGateway) {
  std::vector<std::string> pinged;
  linkWorld w;
  linkFacts facts{LinkKind::WiFi, "WLAN", 300, 1500, wifiFacts{"Campus", 30, std::nullopt}, "192.168.0.1"};
  w.facts = [&](const std::string&) { return facts; };
  w.ping = [&](const std::string& ip) {
    pinged.push_back(ip);
    return echo(2, 3, 3.0);
  };
  w.portalProxy = [] { return std::string("proxy:3128"); };
  w.userProxy = [] { return systemProxy{"http://wpad/wpad.dat", ""}; };
  std::vector<std::string> log;
  auto sink = [&](const std::string& l) { log.push_back(l); };

  logLinkContext(sink, "192.168.0.23", "campus.example", w);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Netz:     WLAN „WLAN“ · 300 Mbit/s · MTU 1500",
                     "WLAN:     „Campus“ · Signal 30 %",
                     "Gateway:  192.168.0.1 · 2/3 · 3.0 ms",
                     "Proxy:    Portal über proxy:3128",
                     "Proxy:    System PAC http://wpad/wpad.dat — nicht genutzt",
                     "Hinweis: Schwaches WLAN-Signal — die Werte zeigen vor allem die Funkstrecke. Für den Netzweg "
                     "per Kabel oder näher am Access Point messen.",
                     "Hinweis: Das Gateway antwortet verzögert oder unvollständig — eine Störung im lokalen Netz ist "
                     "wahrscheinlich.",
                 }));
  EXPECT_EQ(pinged, std::vector<std::string>{"192.168.0.1"});

  // The gateway is the first target itself: named, not pinged.
  log.clear();
  pinged.clear();
  logLinkContext(sink, "192.168.0.23", " 192.168.0.1 ", w);
  EXPECT_TRUE(pinged.empty());
  EXPECT_EQ(log.at(2), "Gateway:  192.168.0.1");

  // No source address: no interface lines, the proxies still.
  log.clear();
  logLinkContext(sink, "", "x", w);
  EXPECT_TRUE(pinged.empty());
  EXPECT_EQ(log, (std::vector<std::string>{"Proxy:    Portal über proxy:3128",
                                           "Proxy:    System PAC http://wpad/wpad.dat — nicht genutzt"}));
}

}  // namespace
}  // namespace zel
