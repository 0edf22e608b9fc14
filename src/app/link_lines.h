// The log lines about the local link a run starts from, each built here and only here. A line
// is the empty text when it has nothing to show; a segment whose value is unknown is left out
// together with its " · ".
#pragma once

#include <string>
#include <vector>

#include "platform/link.h"
#include "probes/records.h"

namespace zel {

// "Netz:     Kabel „eth0“ · 1000 Mbit/s · MTU 1500".
std::string formatNetLine(const linkFacts& f);
// "WLAN:     „SSID“ · Signal 80 % (-60 dBm) · 5 GHz Kanal 36 · 802.11ax · 573 Mbit/s".
std::string formatWifiLine(const wifiFacts& w);
// "Gateway:  192.168.1.1 · 3/3 · 1.2 ms", "Gateway:  192.168.1.1 · keine Antwort", or the
// address alone when it was not pinged (echo is nullptr).
std::string formatGatewayLine(const std::string& gateway, const pingResult* echo);
// "Proxy:    Portal über host:port".
std::string formatPortalProxyLine(const std::string& hostPort);
// "Proxy:    System PAC http://wpad/wpad.dat, proxy:8080 — nicht genutzt".
std::string formatSystemProxyLine(const systemProxy& p);
// The hints the facts call for, in their order, each at most once.
std::vector<std::string> linkHints(const linkFacts& f, const pingResult* gatewayEcho);

}  // namespace zel
