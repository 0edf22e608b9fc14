#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/link.h"
#include "platform/link_win32.h"
#include "platform/wlan_win32.h"

namespace zel {
namespace {

TEST(LinkWin32, KindOfAdapter) {
  struct {
    const char* name;
    unsigned long ifType;
    int medium;
    unsigned long tunnel;
    LinkKind want;
  } cases[] = {
      {"Ethernet", 6, 0, 0, LinkKind::Wired},
      {"Wi-Fi by its interface type", 71, 9, 0, LinkKind::WiFi},
      {"Wi-Fi driver that says Ethernet", 6, 9, 0, LinkKind::WiFi},
      {"mobile broadband", 243, 8, 0, LinkKind::Mobile},
      {"mobile broadband by its medium", 6, 8, 0, LinkKind::Mobile},
      {"PPP dial-up VPN", 23, 0, 0, LinkKind::Tunnel},
      {"tunnel interface", 131, 0, 0, LinkKind::Tunnel},
      {"virtual adapter of a VPN (WireGuard, wintun)", 53, 0, 0, LinkKind::Tunnel},
      {"Ethernet with a tunnel type", 6, 0, 14, LinkKind::Tunnel},
      {"loopback", 24, 0, 0, LinkKind::Loopback},
      {"something else", 1, -1, 0, LinkKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linkKindOfWindows(c.ifType, c.medium, c.tunnel), c.want);
  }
}

TEST(LinkWin32, FixedProxyOfTheInternetSettings) {
  struct {
    const char* name;
    const char* list;
    const char* want;
  } cases[] = {
      {"one for all", "proxy.campus:8080", "proxy.campus:8080"},
      {"per protocol: HTTPS first", "http=p1:80;https=p2:443;ftp=p3:21", "p2:443"},
      {"per protocol: HTTP without HTTPS", "ftp=p3:21 http=p1:80", "p1:80"},
      {"with scheme and credentials", "http://user:pw@proxy:3128/", "proxy:3128"},
      {"socks only", "socks=s:1080", ""},
      {"none", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(proxyFromIESetting("", c.list).Fixed, c.want);
  }
  EXPECT_EQ(proxyFromIESetting(" http://wpad/wpad.dat ", "").PAC, "http://wpad/wpad.dat");
}

// The user's setting as Windows stores it, and as WinHTTP reads it back: the binary
// DefaultConnectionSettings value (a header of version, counter and flags, then the proxy, the
// bypass list and the configuration address, each a length and its bytes).
struct UserProxySetting : ::testing::Test {
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  std::vector<BYTE> saved;
  bool hadValue = false;

  void SetUp() override {
    DWORD size = 0, type = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, L"DefaultConnectionSettings", RRF_RT_REG_BINARY, &type, nullptr,
                       &size) == ERROR_SUCCESS) {
      saved.resize(size);
      hadValue = ::RegGetValueW(HKEY_CURRENT_USER, kKey, L"DefaultConnectionSettings", RRF_RT_REG_BINARY, &type,
                                saved.data(), &size) == ERROR_SUCCESS;
    }
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"DefaultConnectionSettings");
  }
  void TearDown() override {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"DefaultConnectionSettings");
    if (hadValue)
      ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"DefaultConnectionSettings", REG_BINARY, saved.data(),
                        static_cast<DWORD>(saved.size()));
  }
  static void put(std::vector<BYTE>* b, DWORD v) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&v);
    b->insert(b->end(), p, p + sizeof v);
  }
  static void write(DWORD flags, const std::string& proxy, const std::string& pac) {
    std::vector<BYTE> b;
    put(&b, 0x46);  // version of the settings' layout
    put(&b, 1);     // change counter
    put(&b, flags);
    for (const std::string& s : {proxy, std::string("<local>"), pac}) {
      put(&b, static_cast<DWORD>(s.size()));
      b.insert(b.end(), s.begin(), s.end());
    }
    b.resize(b.size() + 32, 0);
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"DefaultConnectionSettings", REG_BINARY, b.data(),
                                static_cast<DWORD>(b.size())),
              ERROR_SUCCESS);
  }
};

TEST_F(UserProxySetting, ReadThroughWinHTTP) {
  constexpr DWORD kDirect = 1, kProxy = 2, kPAC = 4, kAutoDetect = 8;
  // Nothing set (a fresh profile): automatic detection at most, no proxy to name.
  systemProxy p = currentSystemProxy();
  EXPECT_EQ(p.PAC, "");
  EXPECT_EQ(p.Fixed, "");

  write(kDirect | kProxy | kPAC | kAutoDetect, "http=proxy.campus:8080;https=secure.campus:8443",
        "http://wpad.campus/wpad.dat");
  p = currentSystemProxy();
  EXPECT_EQ(p.PAC, "http://wpad.campus/wpad.dat");
  EXPECT_EQ(p.Fixed, "secure.campus:8443");

  // Entered but switched off: not in use, so not named.
  write(kDirect | kAutoDetect, "proxy.campus:8080", "http://wpad.campus/wpad.dat");
  p = currentSystemProxy();
  EXPECT_EQ(p.PAC, "");
  EXPECT_EQ(p.Fixed, "");
}

// The WLAN service's answers, given in its place.
struct FakeWlan {
  static inline DWORD openResult = ERROR_SUCCESS;
  static inline WLAN_CONNECTION_ATTRIBUTES conn{};
  static inline LONG rssi = 0;
  static inline bool haveRssi = true;
  static inline ULONG channel = 0;
  static inline ULONG freqKHz = 0;
  static inline int open = 0, closed = 0, allocated = 0, freed = 0;

  static void reset() {
    openResult = ERROR_SUCCESS;
    conn = {};
    conn.isState = wlan_interface_state_connected;
    rssi = 0;
    haveRssi = true;
    channel = 0;
    freqKHz = 0;
    open = closed = allocated = freed = 0;
  }
  static void* give(const void* v, size_t n) {
    void* p = ::operator new(n);
    std::memcpy(p, v, n);
    ++allocated;
    return p;
  }
  static DWORD WINAPI Open(DWORD, PVOID, PDWORD negotiated, PHANDLE h) {
    if (openResult != ERROR_SUCCESS) return openResult;
    *negotiated = 2;
    *h = reinterpret_cast<HANDLE>(0x77);
    ++open;
    return ERROR_SUCCESS;
  }
  static DWORD WINAPI Close(HANDLE, PVOID) {
    ++closed;
    return ERROR_SUCCESS;
  }
  static DWORD WINAPI Query(HANDLE, const GUID*, WLAN_INTF_OPCODE op, PVOID, PDWORD size, PVOID* data,
                            PWLAN_OPCODE_VALUE_TYPE) {
    switch (op) {
      case wlan_intf_opcode_current_connection:
        *size = sizeof conn;
        *data = give(&conn, sizeof conn);
        return ERROR_SUCCESS;
      case wlan_intf_opcode_rssi:
        if (!haveRssi) return ERROR_NOT_SUPPORTED;
        *size = sizeof rssi;
        *data = give(&rssi, sizeof rssi);
        return ERROR_SUCCESS;
      case wlan_intf_opcode_channel_number:
        *size = sizeof channel;
        *data = give(&channel, sizeof channel);
        return ERROR_SUCCESS;
      default:
        return ERROR_NOT_SUPPORTED;
    }
  }
  static DWORD WINAPI Bss(HANDLE, const GUID*, const PDOT11_SSID, DOT11_BSS_TYPE, BOOL, PVOID, PWLAN_BSS_LIST* list) {
    if (!freqKHz) return ERROR_NOT_FOUND;
    WLAN_BSS_LIST l{};
    l.dwTotalSize = sizeof l;
    l.dwNumberOfItems = 1;
    std::memcpy(l.wlanBssEntries[0].dot11Bssid, conn.wlanAssociationAttributes.dot11Bssid, 6);
    l.wlanBssEntries[0].ulChCenterFrequency = freqKHz;
    *list = static_cast<PWLAN_BSS_LIST>(give(&l, sizeof l));
    return ERROR_SUCCESS;
  }
  static VOID WINAPI Free(PVOID p) {
    ::operator delete(p);
    ++freed;
  }
  static wlanApi api() {
    wlanApi a;
    a.open = Open;
    a.close = Close;
    a.query = Query;
    a.bssList = Bss;
    a.freeMemory = Free;
    return a;
  }
  static void associate(const std::string& ssid, ULONG quality, ULONG phy, ULONG txKbps) {
    auto& a = conn.wlanAssociationAttributes;
    a.dot11Ssid.uSSIDLength = static_cast<ULONG>(ssid.size());
    std::memcpy(a.dot11Ssid.ucSSID, ssid.data(), ssid.size());
    a.wlanSignalQuality = quality;
    a.dot11PhyType = static_cast<DOT11_PHY_TYPE>(phy);
    a.ulTxRate = txKbps;
    const unsigned char bssid[6] = {2, 0, 0, 0, 0, 1};
    std::memcpy(a.dot11Bssid, bssid, 6);
  }
};

TEST(LinkWin32, WlanAnswers) {
  const GUID iface{};
  const wlanApi api = FakeWlan::api();
  struct {
    const char* name;
    ULONG phy;
    ULONG quality;
    LONG rssi;
    ULONG channel;
    ULONG freqKHz;
    wifiFacts want;
  } cases[] = {
      {"802.11a", 4, 70, -65, 36, 0, {"Campus", 70, -65, 5180, 36, "a", 54}},
      {"802.11b", 5, 30, -85, 6, 0, {"Campus", 30, -85, 2437, 6, "b", 54}},
      {"802.11g", 6, 60, -70, 11, 0, {"Campus", 60, -70, 2462, 11, "g", 54}},
      {"802.11n, 2.4 GHz", 7, 99, -51, 1, 2412000, {"Campus", 99, -51, 2412, 1, "n", 54}},
      {"802.11ac", 8, 88, -56, 149, 0, {"Campus", 88, -56, 5745, 149, "ac", 54}},
      {"802.11ax on 6 GHz, band from the access point", 10, 100, -40, 37, 6135000,
       {"Campus", 100, -40, 6135, 37, "ax", 54}},
      {"802.11ax without the access point's frequency: no band", 10, 100, -40, 37, 0,
       {"Campus", 100, -40, std::nullopt, 37, "ax", 54}},
      {"802.11be", 11, 95, -45, 5, 5975000, {"Campus", 95, -45, 5975, 5, "be", 54}},
      {"unknown PHY type", 99, 50, -75, 0, 0, {"Campus", 50, -75, std::nullopt, std::nullopt, std::nullopt, 54}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWlan::reset();
    FakeWlan::associate("Campus", c.quality, c.phy, 54000);
    FakeWlan::rssi = c.rssi;
    FakeWlan::channel = c.channel;
    FakeWlan::freqKHz = c.freqKHz;
    auto w = wifiFromWlan(api, iface);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->SSID, c.want.SSID);
    EXPECT_EQ(w->SignalPct, c.want.SignalPct);
    EXPECT_EQ(w->RssiDbm, c.want.RssiDbm);
    EXPECT_EQ(w->FreqMHz, c.want.FreqMHz);
    EXPECT_EQ(w->Channel, c.want.Channel);
    EXPECT_EQ(w->Phy, c.want.Phy);
    EXPECT_EQ(w->TxMbps, c.want.TxMbps);
    EXPECT_EQ(FakeWlan::open, FakeWlan::closed);
    EXPECT_EQ(FakeWlan::allocated, FakeWlan::freed);
  }
}

TEST(LinkWin32, WlanServiceMissingOrNotConnected) {
  const GUID iface{};
  const wlanApi api = FakeWlan::api();
  // The WLAN AutoConfig service is not running (or not installed, as on Server editions).
  FakeWlan::reset();
  FakeWlan::openResult = ERROR_SERVICE_NOT_ACTIVE;
  EXPECT_FALSE(wifiFromWlan(api, iface).has_value());

  FakeWlan::reset();
  FakeWlan::associate("Campus", 80, 7, 0);
  FakeWlan::conn.isState = wlan_interface_state_disconnected;
  EXPECT_FALSE(wifiFromWlan(api, iface).has_value());
  EXPECT_EQ(FakeWlan::open, FakeWlan::closed);

  // No RSSI from an older driver: the quality alone; no transmit rate.
  FakeWlan::reset();
  FakeWlan::associate("Campus", 35, 7, 0);
  FakeWlan::haveRssi = false;
  auto w = wifiFromWlan(api, iface);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->SignalPct, 35);
  EXPECT_FALSE(w->RssiDbm || w->TxMbps);
}

TEST(LinkWin32, FactsOfTheSystemNeverFail) {
  // Whatever this system reports for loopback and an address it does not hold.
  linkFacts lo = localLinkFactsWith("127.0.0.1", nullptr);
  if (lo.Adapter) {
    EXPECT_EQ(lo.Kind, LinkKind::Loopback);
    EXPECT_FALSE(lo.Gateway.has_value());
  }
  linkFacts none = localLinkFactsWith("192.0.2.77", systemWlanApi());
  EXPECT_EQ(none.Kind, LinkKind::Unknown);
  EXPECT_FALSE(none.Adapter || none.Gateway || none.WiFi);
}

}  // namespace
}  // namespace zel
