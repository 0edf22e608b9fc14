#include "platform/wlan_win32.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zel {
namespace {

// The WLAN service's interface state for an associated interface (wlan_interface_state_connected).
constexpr int kConnected = 1;

template <class Fn>
bool find(HMODULE dll, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(dll, name)));
  return *out != nullptr;
}

wlanApi load() {
  // From System32 only: a wlanapi.dll beside the program or in the current folder is never
  // taken (the DLL is no KnownDLL).
  HMODULE dll = ::LoadLibraryExW(L"wlanapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dll) return {};
  wlanApi a;
  const bool all = find(dll, "WlanOpenHandle", &a.open) && find(dll, "WlanCloseHandle", &a.close) &&
                   find(dll, "WlanQueryInterface", &a.query) && find(dll, "WlanFreeMemory", &a.freeMemory);
  if (!all) return {};
  find(dll, "WlanGetNetworkBssList", &a.bssList);  // optional: only the band needs it
  return a;
}

// Memory the service hands out, given back when it goes out of scope.
struct WlanMemory {
  const wlanApi& api;
  void* p = nullptr;
  ~WlanMemory() {
    if (p) api.freeMemory(p);
  }
};

template <class T>
std::optional<T> queryValue(const wlanApi& api, HANDLE h, const GUID& iface, WLAN_INTF_OPCODE op) {
  WlanMemory mem{api};
  DWORD size = 0;
  if (api.query(h, &iface, op, nullptr, &size, &mem.p, nullptr) != ERROR_SUCCESS || !mem.p || size < sizeof(T))
    return std::nullopt;
  T v;
  std::memcpy(&v, mem.p, sizeof v);
  return v;
}

// The centre frequency of the connected access point, from the service's list of the SSID's
// access points; nullopt when it is not in the list.
std::optional<int> connectedFrequency(const wlanApi& api, HANDLE h, const GUID& iface,
                                      const WLAN_ASSOCIATION_ATTRIBUTES& assoc) {
  if (!api.bssList) return std::nullopt;
  WlanMemory mem{api};
  DOT11_SSID ssid = assoc.dot11Ssid;
  PWLAN_BSS_LIST list = nullptr;
  if (api.bssList(h, &iface, &ssid, assoc.dot11BssType, FALSE, nullptr, &list) != ERROR_SUCCESS || !list)
    return std::nullopt;
  mem.p = list;
  for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
    const WLAN_BSS_ENTRY& e = list->wlanBssEntries[i];
    if (std::memcmp(e.dot11Bssid, assoc.dot11Bssid, sizeof e.dot11Bssid) == 0 && e.ulChCenterFrequency > 0)
      return static_cast<int>(e.ulChCenterFrequency / 1000);  // kHz
  }
  return std::nullopt;
}

// Without the access point's frequency the channel alone names the band where it is
// unambiguous: before 802.11ax no standard uses 6 GHz.
std::optional<int> frequencyOfChannel(int channel, const std::string& phy) {
  if (phy == "ax" || phy == "be" || phy.empty()) return std::nullopt;
  if (channel >= 1 && channel <= 13) return 2407 + 5 * channel;
  if (channel == 14) return 2484;
  if (channel >= 32 && channel <= 177) return 5000 + 5 * channel;
  return std::nullopt;
}

}  // namespace

const wlanApi* systemWlanApi() {
  static std::once_flag once;
  static wlanApi api;
  std::call_once(once, [] { api = load(); });
  return api.open ? &api : nullptr;
}

std::string phyLetters(unsigned long t) {
  switch (t) {
    case 4: return "a";    // dot11_phy_type_ofdm
    case 5: return "b";    // dot11_phy_type_hrdsss
    case 6: return "g";    // dot11_phy_type_erp
    case 7: return "n";    // dot11_phy_type_ht
    case 8: return "ac";   // dot11_phy_type_vht
    case 9: return "ad";   // dot11_phy_type_dmg
    case 10: return "ax";  // dot11_phy_type_he
    case 11: return "be";  // dot11_phy_type_eht
    default: return "";
  }
}

std::optional<wifiFacts> wifiFromWlan(const wlanApi& api, const GUID& iface) {
  DWORD negotiated = 0;
  HANDLE h = nullptr;
  // Version 2: the API of Windows Vista and later.
  if (api.open(2, nullptr, &negotiated, &h) != ERROR_SUCCESS || !h) return std::nullopt;
  struct Closer {
    const wlanApi& api;
    HANDLE h;
    ~Closer() { api.close(h, nullptr); }
  } closer{api, h};

  auto conn = queryValue<WLAN_CONNECTION_ATTRIBUTES>(api, h, iface, wlan_intf_opcode_current_connection);
  if (!conn || static_cast<int>(conn->isState) != kConnected) return std::nullopt;
  const WLAN_ASSOCIATION_ATTRIBUTES& assoc = conn->wlanAssociationAttributes;

  wifiFacts w;
  const ULONG ssidLen = std::min<ULONG>(assoc.dot11Ssid.uSSIDLength, DOT11_SSID_MAX_LENGTH);
  if (ssidLen > 0) w.SSID = std::string(reinterpret_cast<const char*>(assoc.dot11Ssid.ucSSID), ssidLen);
  if (assoc.wlanSignalQuality <= 100) w.SignalPct = static_cast<int>(assoc.wlanSignalQuality);
  if (auto rssi = queryValue<LONG>(api, h, iface, wlan_intf_opcode_rssi); rssi && *rssi < 0) w.RssiDbm = *rssi;
  if (std::string phy = phyLetters(assoc.dot11PhyType); !phy.empty()) w.Phy = phy;
  if (assoc.ulTxRate > 0) w.TxMbps = static_cast<int>(assoc.ulTxRate / 1000);  // kbit/s
  auto channel = queryValue<ULONG>(api, h, iface, wlan_intf_opcode_channel_number);
  if (channel && *channel > 0) w.Channel = static_cast<int>(*channel);
  std::optional<int> freq = connectedFrequency(api, h, iface, assoc);
  if (!freq && w.Channel) freq = frequencyOfChannel(*w.Channel, w.Phy.value_or(""));
  if (freq && !wifiBand(*freq).empty()) {
    w.FreqMHz = *freq;
    if (!w.Channel) w.Channel = wifiChannel(*freq);
  }
  return w;
}

}  // namespace zel
