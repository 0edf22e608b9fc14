#include "app/link_lines.h"

#include <fmt/format.h>

#include "base/text.h"
#include "report/result_lines.h"

namespace zel {
namespace {

constexpr size_t kSSIDMax = 32;  // the most an SSID can hold
constexpr int kWeakRssiDbm = -70;
constexpr int kWeakSignalPct = 40;
constexpr double kSlowGatewayMs = 20;

std::string kindWord(LinkKind k) {
  switch (k) {
    case LinkKind::Wired: return "Kabel";
    case LinkKind::WiFi: return "WLAN";
    case LinkKind::Mobile: return "Mobilfunk";
    case LinkKind::Tunnel: return "VPN";
    case LinkKind::Loopback: return "Loopback";
    case LinkKind::Other: return "Netz";
    case LinkKind::Unknown: break;
  }
  return "";
}

// Outside names (adapters, networks) shown on one line.
std::string quoted(std::string_view name) { return "„" + displaySafe(name) + "“"; }

std::string line(std::string_view head, const std::vector<std::string>& segments) {
  std::vector<std::string> present;
  for (const std::string& s : segments)
    if (!s.empty()) present.push_back(s);
  if (present.empty()) return "";
  return std::string(head) + join(present, " · ");
}

}  // namespace

std::string formatNetLine(const linkFacts& f) {
  std::string first = kindWord(f.Kind);
  if (f.Adapter && !f.Adapter->empty()) first += (first.empty() ? "" : " ") + quoted(*f.Adapter);
  return line("Netz:     ", {first, f.SpeedMbps ? fmt::format("{} Mbit/s", *f.SpeedMbps) : "",
                             f.MTU ? fmt::format("MTU {}", *f.MTU) : ""});
}

std::string formatWifiLine(const wifiFacts& w) {
  std::string ssid = w.SSID && !w.SSID->empty() ? quoted(cutBytes(*w.SSID, kSSIDMax)) : "";
  std::string signal;
  if (w.SignalPct) signal = fmt::format("Signal {} %", *w.SignalPct);
  if (w.RssiDbm) signal += fmt::format("{}({} dBm)", signal.empty() ? "" : " ", *w.RssiDbm);
  const std::string band = w.FreqMHz ? wifiBand(*w.FreqMHz) : "";
  std::string channel = band.empty() ? "" : band + " GHz";
  if (w.Channel) channel += fmt::format("{}Kanal {}", channel.empty() ? "" : " ", *w.Channel);
  return line("WLAN:     ", {ssid, signal, channel, w.Phy ? "802.11" + *w.Phy : "",
                             w.TxMbps ? fmt::format("{} Mbit/s", *w.TxMbps) : ""});
}

std::string formatGatewayLine(const std::string& gateway, const pingResult* echo) {
  std::string l = "Gateway:  " + displaySafe(gateway);
  if (!echo) return l;
  if (echo->Recv <= 0) return l + " · keine Antwort";
  l += fmt::format(" · {}/{}", echo->Recv, echo->Sent);
  if (echo->AvgMs) l += " · " + formatFixed(*echo->AvgMs, 1) + " ms";
  return l;
}

std::string formatPortalProxyLine(const std::string& hostPort) {
  return hostPort.empty() ? "" : "Proxy:    Portal über " + displaySafe(hostPort);
}

std::string formatSystemProxyLine(const systemProxy& p) {
  std::vector<std::string> parts;
  if (!p.PAC.empty()) parts.push_back("PAC " + displaySafe(p.PAC));
  if (!p.Fixed.empty()) parts.push_back(displaySafe(p.Fixed));
  if (parts.empty()) return "";
  return "Proxy:    System " + join(parts, ", ") + " — nicht genutzt";
}

std::vector<std::string> linkHints(const linkFacts& f, const pingResult* echo) {
  std::vector<std::string> hints;
  if (f.WiFi) {
    const wifiFacts& w = *f.WiFi;
    const bool weak = w.RssiDbm ? *w.RssiDbm < kWeakRssiDbm : (w.SignalPct && *w.SignalPct < kWeakSignalPct);
    if (weak)
      hints.push_back("Hinweis: Schwaches WLAN-Signal — die Werte zeigen vor allem die Funkstrecke. Für den Netzweg "
                      "per Kabel oder näher am Access Point messen.");
  }
  if (f.Kind == LinkKind::Tunnel)
    hints.push_back("Hinweis: Der Weg zum ersten Ziel führt durch ein VPN — die Werte gelten für den Tunnel.");
  if (echo && echo->Recv > 0 && (echo->Recv < echo->Sent || (echo->AvgMs && *echo->AvgMs > kSlowGatewayMs)))
    hints.push_back("Hinweis: Das Gateway antwortet verzögert oder unvollständig — eine Störung im lokalen Netz ist "
                    "wahrscheinlich.");
  return hints;
}

}  // namespace zel
