// The local link a measurement leaves by: the interface that holds the run's source address,
// its Wi-Fi connection, its default gateway, and the user's system proxy setting. Every field is
// optional: what the system does not tell (no permission, no Wi-Fi service, a virtual adapter
// without speed) stays empty, and nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zel {

enum class LinkKind { Unknown, Wired, WiFi, Mobile, Tunnel, Loopback, Other };

// The current Wi-Fi connection of an interface.
struct wifiFacts {
  std::optional<std::string> SSID;      // raw bytes as the air carries them (at most 32)
  std::optional<int> SignalPct;         // 0..100
  std::optional<int> RssiDbm;
  std::optional<int> FreqMHz;           // centre frequency of the primary channel
  std::optional<int> Channel;
  std::optional<std::string> Phy;       // letters after "802.11": "b", "a", "g", "n", "ac", "ax", "be"
  std::optional<int> TxMbps;            // current transmit rate
};

struct linkFacts {
  LinkKind Kind = LinkKind::Unknown;
  std::optional<std::string> Adapter;   // Windows' friendly name, the Linux interface name
  std::optional<int64_t> SpeedMbps;
  std::optional<int> MTU;
  std::optional<wifiFacts> WiFi;
  // The interface's default gateway: IPv4, or IPv6 with "%zone" for a link-local address.
  std::optional<std::string> Gateway;
};

// The current user's proxy setting of the system (Windows' Internet settings); empty parts
// where none is set, and both empty where the system has no such setting (Linux).
struct systemProxy {
  std::string PAC;     // automatic configuration address
  std::string Fixed;   // host:port of the fixed proxy for HTTPS (else for HTTP, else for all)
};

// The facts of the interface that holds sourceIP (an address in canonical text form).
// Kind Unknown and nothing else when no interface holds it.
linkFacts localLinkFacts(const std::string& sourceIP);

systemProxy currentSystemProxy();

// Band of a Wi-Fi frequency in the form the log shows: "2,4", "5", "6", or "" when outside them.
std::string wifiBand(int freqMHz);
// The channel number of a Wi-Fi centre frequency, or nullopt outside the three bands.
std::optional<int> wifiChannel(int freqMHz);
// The signal quality of an RSSI on the scale Windows reports: -100 dBm is 0 %, -50 dBm and
// above is 100 %, linear in between.
int signalQualityOf(int rssiDbm);

}  // namespace zel
