// The Wi-Fi connection of a Windows interface from the WLAN service. wlanapi.dll is loaded from
// System32 when it is first needed; where it or the service is missing (Server editions without
// the wireless feature), there are no Wi-Fi facts.
#pragma once

#include <windows.h>
#include <wlanapi.h>

#include <optional>

#include "platform/link.h"

namespace zel {

// The WLAN functions used here, so that tests can answer in the service's place.
struct wlanApi {
  DWORD(WINAPI* open)(DWORD clientVersion, PVOID reserved, PDWORD negotiated, PHANDLE client) = nullptr;
  DWORD(WINAPI* close)(HANDLE client, PVOID reserved) = nullptr;
  DWORD(WINAPI* query)(HANDLE client, const GUID* iface, WLAN_INTF_OPCODE opcode, PVOID reserved, PDWORD size,
                       PVOID* data, PWLAN_OPCODE_VALUE_TYPE type) = nullptr;
  DWORD(WINAPI* bssList)(HANDLE client, const GUID* iface, const PDOT11_SSID ssid, DOT11_BSS_TYPE bssType,
                         BOOL securityEnabled, PVOID reserved, PWLAN_BSS_LIST* list) = nullptr;
  VOID(WINAPI* freeMemory)(PVOID memory) = nullptr;
};

// The system's functions; nullptr when wlanapi.dll or one of them is missing.
const wlanApi* systemWlanApi();

// The current connection of the interface: SSID, signal quality and RSSI, band and channel,
// the PHY standard and the transmit rate. nullopt when the service cannot be opened or the
// interface is not connected.
std::optional<wifiFacts> wifiFromWlan(const wlanApi& api, const GUID& iface);

// The letters after "802.11" for a DOT11_PHY_TYPE value; "" for none known.
std::string phyLetters(unsigned long dot11PhyType);

}  // namespace zel
