#include "platform/link_posix.h"

#include <linux/if_arp.h>
#include <linux/nl80211.h>

#include <gtest/gtest.h>

#include <memory>

#include "platform/nl80211_posix.h"

namespace zel {
namespace {

TEST(LinkPosix, DefaultGatewayFromProcRoutes) {
  // /proc/net/route: the lowest metric's default route of the interface.
  const std::string v4 =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "eth0\t00000000\t0100000A\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
      "eth0\t00000000\t0200000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "eth0\t0000000A\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
      "eth1\t00000000\t0300000A\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";  // no RTF_GATEWAY
  EXPECT_EQ(ipv4GatewayFrom(v4, "eth0"), "10.0.0.2");
  EXPECT_EQ(ipv4GatewayFrom(v4, "wlan0"), "192.168.2.1");
  EXPECT_EQ(ipv4GatewayFrom(v4, "eth1"), std::nullopt);
  EXPECT_EQ(ipv4GatewayFrom(v4, "eth"), std::nullopt);
  EXPECT_EQ(ipv4GatewayFrom("", "eth0"), std::nullopt);

  // /proc/net/ipv6_route: a link-local next hop gets the interface as its zone.
  const std::string zero(32, '0');
  const std::string v6 =
      zero + " 00 " + zero + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth0\n" +
      zero + " 00 " + zero + " 00 20010db8000000000000000000000001 00000100 00000001 00000000 00000003 eth1\n" +
      "20010db8000000000000000000000000 40 " + zero + " 00 " + zero + " 00000100 00000001 00000000 00000001 eth0\n" +
      zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200 lo\n";
  EXPECT_EQ(ipv6GatewayFrom(v6, "eth0"), "fe80::1%eth0");
  EXPECT_EQ(ipv6GatewayFrom(v6, "eth1"), "2001:db8::1");
  EXPECT_EQ(ipv6GatewayFrom(v6, "lo"), std::nullopt);
}

TEST(LinkPosix, KindOfInterface) {
  struct {
    const char* name;
    int arphrd;
    const char* driver;
    const char* devtype;
    bool wireless;
    LinkKind want;
  } cases[] = {
      {"ethernet", ARPHRD_ETHER, "e1000e", "", false, LinkKind::Wired},
      {"veth", ARPHRD_ETHER, "veth", "", false, LinkKind::Wired},
      {"Wi-Fi by its phy", ARPHRD_ETHER, "iwlwifi", "", true, LinkKind::WiFi},
      {"Wi-Fi by its device type", ARPHRD_ETHER, "", "wlan", false, LinkKind::WiFi},
      {"mobile broadband as Ethernet", ARPHRD_ETHER, "cdc_ncm", "wwan", false, LinkKind::Mobile},
      {"mobile broadband, raw IP", ARPHRD_RAWIP, "qmi_wwan", "", false, LinkKind::Mobile},
      {"TAP", ARPHRD_ETHER, "tun", "", false, LinkKind::Tunnel},
      {"TUN", ARPHRD_NONE, "tun", "", false, LinkKind::Tunnel},
      {"WireGuard", ARPHRD_NONE, "", "wireguard", false, LinkKind::Tunnel},
      {"PPP", ARPHRD_PPP, "", "", false, LinkKind::Tunnel},
      {"GRE", ARPHRD_IPGRE, "", "", false, LinkKind::Tunnel},
      {"loopback", ARPHRD_LOOPBACK, "", "", false, LinkKind::Loopback},
      {"InfiniBand", ARPHRD_INFINIBAND, "", "", false, LinkKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linkKindOf(c.arphrd, c.driver, c.devtype, c.wireless), c.want);
  }
}

TEST(LinkPosix, WifiFrequencies) {
  struct {
    int mhz;
    const char* band;
    std::optional<int> channel;
  } cases[] = {
      {2412, "2,4", 1}, {2437, "2,4", 6}, {2472, "2,4", 13}, {2484, "2,4", 14}, {5180, "5", 36}, {5825, "5", 165},
      {5885, "5", 177}, {5955, "6", 1},   {6115, "6", 33},   {7115, "6", 233},  {5935, "6", 2},  {60480, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mhz);
    EXPECT_EQ(wifiBand(c.mhz), c.band);
    EXPECT_EQ(wifiChannel(c.mhz), c.channel);
  }
  EXPECT_EQ(signalQualityOf(-50), 100);
  EXPECT_EQ(signalQualityOf(-30), 100);
  EXPECT_EQ(signalQualityOf(-75), 50);
  EXPECT_EQ(signalQualityOf(-100), 0);
  EXPECT_EQ(signalQualityOf(-110), 0);
}

// nl80211 replies as the kernel sends them for a connected station: made here with libnl's
// own message functions, since this machine has no Wi-Fi hardware to record them from.
struct Nl80211Replies : ::testing::Test {
  const nlApi* nl = loadNlApi();
  struct MsgDeleter {
    const nlApi* nl;
    void operator()(nl_msg* m) const { nl->nlmsg_free(m); }
  };
  using Msg = std::unique_ptr<nl_msg, MsgDeleter>;

  void SetUp() override { ASSERT_NE(nl, nullptr) << "libnl-genl-3 cannot be loaded"; }

  Msg message(uint8_t cmd) {
    Msg m(nl->nlmsg_alloc(), MsgDeleter{nl});
    nl->genlmsg_put(m.get(), 1, 1, 28, 0, 0, cmd, 1);
    return m;
  }
  Msg interfaceReply(const std::string& ssid, uint32_t freq) {
    Msg m = message(NL80211_CMD_NEW_INTERFACE);
    const uint32_t idx = 3;
    nl->nla_put(m.get(), NL80211_ATTR_IFINDEX, sizeof idx, &idx);
    if (!ssid.empty()) nl->nla_put(m.get(), NL80211_ATTR_SSID, static_cast<int>(ssid.size()), ssid.data());
    if (freq) nl->nla_put(m.get(), NL80211_ATTR_WIPHY_FREQ, sizeof freq, &freq);
    return m;
  }
  // A station with its signal and transmit rate (100 kbit/s units); mcsAttr names the
  // standard's MCS attribute, 0 for a legacy rate.
  Msg stationReply(int8_t signal, uint32_t rate100k, int mcsAttr) {
    Msg m = message(NL80211_CMD_NEW_STATION);
    nlattr* info = nl->nla_nest_start(m.get(), NL80211_ATTR_STA_INFO);
    const uint8_t sig = static_cast<uint8_t>(signal);
    nl->nla_put(m.get(), NL80211_STA_INFO_SIGNAL, 1, &sig);
    nlattr* rate = nl->nla_nest_start(m.get(), NL80211_STA_INFO_TX_BITRATE);
    nl->nla_put(m.get(), NL80211_RATE_INFO_BITRATE32, sizeof rate100k, &rate100k);
    if (rate100k <= 0xFFFF) {
      const uint16_t r16 = static_cast<uint16_t>(rate100k);
      nl->nla_put(m.get(), NL80211_RATE_INFO_BITRATE, sizeof r16, &r16);
    }
    const uint8_t mcs = 7;
    if (mcsAttr) nl->nla_put(m.get(), mcsAttr, 1, &mcs);
    nl->nla_nest_end(m.get(), rate);
    nl->nla_nest_end(m.get(), info);
    return m;
  }
  wifiFacts read(const std::string& ssid, uint32_t freq, std::optional<Msg> station) {
    wifiFacts w;
    readNl80211Reply(*nl, interfaceReply(ssid, freq).get(), &w);
    if (station) readNl80211Reply(*nl, station->get(), &w);
    return w;
  }
};

TEST_F(Nl80211Replies, StationsOnEachBand) {
  struct {
    const char* name;
    uint32_t freq;
    int8_t signal;
    uint32_t rate100k;
    int mcsAttr;
    wifiFacts want;
  } cases[] = {
      {"strong, 2.4 GHz, 802.11n", 2437, -48, 1444, NL80211_RATE_INFO_MCS, {"Campus", 100, -48, 2437, 6, "n", 144}},
      {"weak, 2.4 GHz, legacy 11 Mbit/s", 2412, -82, 110, 0, {"Campus", 36, -82, 2412, 1, "b", 11}},
      {"weak, 2.4 GHz, legacy 54 Mbit/s", 2462, -74, 540, 0, {"Campus", 52, -74, 2462, 11, "g", 54}},
      {"strong, 5 GHz, 802.11ac", 5180, -55, 8667, NL80211_RATE_INFO_VHT_MCS, {"Campus", 90, -55, 5180, 36, "ac", 866}},
      {"weak, 5 GHz, 802.11ax", 5500, -77, 1434, NL80211_RATE_INFO_HE_MCS, {"Campus", 46, -77, 5500, 100, "ax", 143}},
      {"strong, 6 GHz, 802.11be", 6115, -41, 288240, NL80211_RATE_INFO_EHT_MCS,
       {"Campus", 100, -41, 6115, 33, "be", 28824}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wifiFacts w = read("Campus", c.freq, stationReply(c.signal, c.rate100k, c.mcsAttr));
    EXPECT_EQ(w.SSID, c.want.SSID);
    EXPECT_EQ(w.SignalPct, c.want.SignalPct);
    EXPECT_EQ(w.RssiDbm, c.want.RssiDbm);
    EXPECT_EQ(w.FreqMHz, c.want.FreqMHz);
    EXPECT_EQ(w.Channel, c.want.Channel);
    EXPECT_EQ(w.Phy, c.want.Phy);
    EXPECT_EQ(w.TxMbps, c.want.TxMbps);
  }
}

TEST_F(Nl80211Replies, NoStationAndOddSSIDs) {
  // Not associated (no station): the interface's facts only.
  wifiFacts w = read("Campus", 5180, std::nullopt);
  EXPECT_EQ(w.SSID, "Campus");
  EXPECT_EQ(w.Channel, 36);
  EXPECT_FALSE(w.RssiDbm || w.SignalPct || w.Phy || w.TxMbps);

  // The SSID's bytes as they are (control characters included); shown safely by the log.
  w = read(std::string("a\x01\nb", 4), 2412, std::nullopt);
  EXPECT_EQ(w.SSID, std::string("a\x01\nb", 4));

  // No SSID and a frequency outside the Wi-Fi bands: nothing made up.
  w = read("", 60480, std::nullopt);
  EXPECT_FALSE(w.SSID || w.FreqMHz || w.Channel);
}

// A value shorter than its type is not read past its end: the reply is refused as a whole,
// as libnl does for attributes of the wrong length.
TEST_F(Nl80211Replies, ShortValuesAreRefused) {
  Msg m = message(NL80211_CMD_NEW_INTERFACE);
  const uint16_t freq16 = 2437;  // the frequency's low half only; the padding after it is zero
  nl->nla_put(m.get(), NL80211_ATTR_WIPHY_FREQ, sizeof freq16, &freq16);
  wifiFacts w;
  readNl80211Reply(*nl, m.get(), &w);
  EXPECT_FALSE(w.FreqMHz || w.Channel);

  Msg s = message(NL80211_CMD_NEW_STATION);
  nlattr* info = nl->nla_nest_start(s.get(), NL80211_ATTR_STA_INFO);
  nlattr* rate = nl->nla_nest_start(s.get(), NL80211_STA_INFO_TX_BITRATE);
  const uint8_t rate8 = 200;
  nl->nla_put(s.get(), NL80211_RATE_INFO_BITRATE32, sizeof rate8, &rate8);
  nl->nla_nest_end(s.get(), rate);
  nl->nla_put(s.get(), NL80211_STA_INFO_SIGNAL, 0, nullptr);
  nl->nla_nest_end(s.get(), info);
  readNl80211Reply(*nl, s.get(), &w);
  EXPECT_FALSE(w.TxMbps || w.RssiDbm || w.SignalPct);
}

TEST(LinkPosix, LoopbackFactsFromTheSystem) {
  linkFacts f = localLinkFacts("127.0.0.1");
  EXPECT_EQ(f.Kind, LinkKind::Loopback);
  EXPECT_EQ(f.Adapter, "lo");
  EXPECT_TRUE(f.MTU.has_value());
  EXPECT_FALSE(f.Gateway.has_value());
  EXPECT_FALSE(f.WiFi.has_value());
  // An address no interface holds: nothing.
  f = localLinkFacts("192.0.2.77");
  EXPECT_EQ(f.Kind, LinkKind::Unknown);
  EXPECT_FALSE(f.Adapter || f.MTU || f.Gateway);
}

}  // namespace
}  // namespace zel
