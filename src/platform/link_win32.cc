#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <winhttp.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/text.h"
#include "platform/link.h"
#include "platform/link_win32.h"
#include "platform/wide_win32.h"
#include "platform/winsock_win32.h"
#include "platform/wlan_win32.h"

namespace zel {
namespace {

// Interface types of the IANA ifType registry as GetAdaptersAddresses reports them.
constexpr DWORD kIfEthernet = 6, kIfPPP = 23, kIfLoopback = 24, kIfPropVirtual = 53, kIfWiFi = 71,
                kIfTunnel = 131, kIfWwanPP = 243, kIfWwanPP2 = 244;
// NDIS_PHYSICAL_MEDIUM values of MIB_IF_ROW2.
constexpr int kMediumWirelessWan = 8, kMediumNative80211 = 9;

// The adapters with their unicast addresses and gateways; empty when the list cannot be read.
std::vector<unsigned char> adapterList() {
  const ULONG flags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                      GAA_FLAG_SKIP_DNS_SERVER;
  // The documented way: start with 15 KB and grow to what the call asks for, a few times
  // over, since the list may grow between two calls.
  ULONG size = 15 * 1024;
  std::vector<unsigned char> buf;
  for (int attempt = 0; attempt < 4; ++attempt) {
    buf.assign(size, 0);
    ULONG rc = ::GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
    if (rc == ERROR_SUCCESS) return buf;
    if (rc != ERROR_BUFFER_OVERFLOW) break;
  }
  return {};
}

bool holds(const IP_ADAPTER_ADDRESSES* a, const std::string& ip) {
  for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
    if (u->Address.lpSockaddr && addrText(u->Address.lpSockaddr) == ip) return true;
  }
  return false;
}

std::optional<std::string> gatewayOf(const IP_ADAPTER_ADDRESSES* a, int family) {
  for (auto* g = a->FirstGatewayAddress; g; g = g->Next) {
    const sockaddr* sa = g->Address.lpSockaddr;
    if (!sa || sa->sa_family != family) continue;
    std::string text = addrText(sa);
    if (text.empty() || text == "0.0.0.0" || text == "::") continue;
    // A link-local gateway is reached through this interface: its zone is the interface's
    // index, as ping and every socket API read "fe80::1%12".
    if (family == AF_INET6 && startsWith(toLower(text), "fe80:"))
      text += "%" + std::to_string(a->Ipv6IfIndex ? a->Ipv6IfIndex : a->IfIndex);
    return text;
  }
  return std::nullopt;
}

}  // namespace

LinkKind linkKindOfWindows(unsigned long ifType, int physicalMedium, unsigned long tunnelType) {
  if (ifType == kIfLoopback) return LinkKind::Loopback;
  // A vendor's VPN adapter names itself by its tunnel type or a tunnel or virtual interface type.
  if (tunnelType != 0 /* TUNNEL_TYPE_NONE */ || ifType == kIfTunnel || ifType == kIfPPP || ifType == kIfPropVirtual)
    return LinkKind::Tunnel;
  if (ifType == kIfWiFi || physicalMedium == kMediumNative80211) return LinkKind::WiFi;
  if (ifType == kIfWwanPP || ifType == kIfWwanPP2 || physicalMedium == kMediumWirelessWan) return LinkKind::Mobile;
  if (ifType == kIfEthernet) return LinkKind::Wired;
  return LinkKind::Other;
}

linkFacts localLinkFactsWith(const std::string& sourceIP, const wlanApi* wlan) {
  linkFacts f;
  if (sourceIP.empty()) return f;
  ensureWinsock();
  std::vector<unsigned char> buf = adapterList();
  const IP_ADAPTER_ADDRESSES* a = buf.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buf.data());
  for (; a && !holds(a, sourceIP); a = a->Next) {
  }
  if (!a) return f;

  if (a->FriendlyName && *a->FriendlyName) f.Adapter = narrow(a->FriendlyName);
  if (a->Mtu > 0 && a->Mtu != 0xFFFFFFFFu) f.MTU = static_cast<int>(a->Mtu);
  // Bits per second; 0 or all ones where the adapter does not know.
  if (a->TransmitLinkSpeed > 0 && a->TransmitLinkSpeed != UINT64_MAX)
    f.SpeedMbps = static_cast<int64_t>(a->TransmitLinkSpeed / 1000000);

  MIB_IF_ROW2 row{};
  row.InterfaceLuid = a->Luid;
  const bool haveRow = ::GetIfEntry2(&row) == NO_ERROR;
  f.Kind = linkKindOfWindows(a->IfType, haveRow ? static_cast<int>(row.PhysicalMediumType) : -1,
                             haveRow ? static_cast<unsigned long>(row.TunnelType) : 0);
  if (!f.SpeedMbps && haveRow && row.TransmitLinkSpeed > 0 && row.TransmitLinkSpeed != UINT64_MAX)
    f.SpeedMbps = static_cast<int64_t>(row.TransmitLinkSpeed / 1000000);

  if (f.Kind == LinkKind::WiFi && haveRow && wlan) f.WiFi = wifiFromWlan(*wlan, row.InterfaceGuid);
  if (f.Kind != LinkKind::Loopback) f.Gateway = gatewayOf(a, contains(sourceIP, ":") ? AF_INET6 : AF_INET);
  return f;
}

linkFacts localLinkFacts(const std::string& sourceIP) { return localLinkFactsWith(sourceIP, systemWlanApi()); }

systemProxy proxyFromIESetting(const std::string& autoConfigURL, const std::string& proxyList) {
  systemProxy p;
  p.PAC = trim(autoConfigURL);
  // "host:port" for all protocols, or "http=host:port;https=host:port", entries separated by
  // ";" or blanks, each maybe with a scheme and credentials in front.
  std::string all, http, https;
  std::string list = proxyList;
  for (char& c : list)
    if (c == ' ' || c == '\t') c = ';';
  for (std::string entry : split(list, ';')) {
    entry = trim(entry);
    if (entry.empty()) continue;
    std::string proto;
    if (size_t eq = entry.find('='); eq != std::string::npos) {
      proto = toLower(trim(entry.substr(0, eq)));
      entry = trim(entry.substr(eq + 1));
    }
    if (size_t scheme = entry.find("://"); scheme != std::string::npos) entry = entry.substr(scheme + 3);
    if (size_t at = entry.rfind('@'); at != std::string::npos) entry = entry.substr(at + 1);
    if (size_t slash = entry.find('/'); slash != std::string::npos) entry.resize(slash);
    if (entry.empty()) continue;
    if (proto.empty() && all.empty()) all = entry;
    if (proto == "https" && https.empty()) https = entry;
    if (proto == "http" && http.empty()) http = entry;
  }
  p.Fixed = !https.empty() ? https : !http.empty() ? http : all;
  return p;
}

systemProxy currentSystemProxy() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG cfg{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&cfg)) return {};
  auto take = [](LPWSTR s) {
    std::string v = s ? narrow(s) : "";
    if (s) ::GlobalFree(s);
    return v;
  };
  const std::string pac = take(cfg.lpszAutoConfigUrl);
  const std::string proxy = take(cfg.lpszProxy);
  take(cfg.lpszProxyBypass);
  return proxyFromIESetting(pac, proxy);
}

}  // namespace zel
