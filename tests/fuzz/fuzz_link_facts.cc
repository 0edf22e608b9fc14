// What the facts of the local link are read from: the kernel's route tables, its nl80211
// replies, and the proxy variables of the environment; and the log lines made of them (the first
// byte chooses the reader).
#include <fuzzer/FuzzedDataProvider.h>
#include <linux/nl80211.h>

#include <string>

#include "app/link_lines.h"
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "platform/link_posix.h"
#include "platform/nl80211_posix.h"
#include "portal/proxy.h"
#include "probes/address.h"

using namespace zel;

namespace {

// A log line: one line of valid UTF-8 without control characters.
void checkShown(const std::string& line, const char* what) {
  fuzz::check(isValidUTF8(line), what);
  // The unsigned type matters: bytes of multi-byte characters are 0x80 and above and must pass,
  // but as a signed char they would be negative and fail. Line breaks lie below 0x20, so this also
  // proves that there is one line.
  for (unsigned char c : line) fuzz::check(c >= 0x20 && c != 0x7F, what);
}

void gateway(FuzzedDataProvider& in, bool v6) {
  // Interface names as the kernel allows them: no blanks, no slash.
  const std::string ifname = in.PickValueInArray({"eth0", "wlan0", "enp0s31f6", "wg0"});
  // Takes everything left, so the interface name has to be drawn first.
  const std::string table = in.ConsumeRemainingBytesAsString();
  std::optional<std::string> gw = v6 ? ipv6GatewayFrom(table, ifname) : ipv4GatewayFrom(table, ifname);
  if (!gw) return;
  const size_t zone = gw->find('%');
  fuzz::check(zone == std::string::npos || (v6 && gw->substr(zone + 1) == ifname),
              "only an IPv6 gateway has a zone, the interface's name");
  // Only the part before '%' is parsed. Without a zone, zone is npos and substr returns the whole
  // text.
  std::optional<IPValue> ip = parseIP(gw->substr(0, zone));
  fuzz::check(ip.has_value(), "a gateway read is an address");
  fuzz::check((gw->find(':') != std::string::npos) == v6, "a gateway is of its table's family");
  checkShown(formatGatewayLine(*gw, nullptr), "the gateway line is one clean line");
}

void wifi(FuzzedDataProvider& in) {
  const nlApi* nl = loadNlApi();
  if (!nl) return;
  wifiFacts w;
  // Both replies are read into the same w, so the checks after the loop see what the two leave
  // behind together.
  for (uint8_t cmd : {NL80211_CMD_NEW_INTERFACE, NL80211_CMD_NEW_STATION}) {
    nl_msg* m = nl->nlmsg_alloc();
    nl->genlmsg_put(m, 1, 1, 28, 0, 0, cmd, 1);
    for (int n = in.ConsumeIntegralInRange(0, 8); n > 0 && in.remaining_bytes() > 0; --n) {
      // Type and length are drawn independently, so the reader meets attributes that are unknown
      // to it, repeated, empty or of the wrong size for their type.
      const int type = in.ConsumeIntegralInRange(0, static_cast<int>(NL80211_ATTR_MAX));
      const std::string value = in.ConsumeRandomLengthString(512);
      nl->nla_put(m, type, static_cast<int>(value.size()), value.data());
    }
    readNl80211Reply(*nl, m, &w);
    // The message is gone before w is checked, so nothing kept in w may point into it.
    nl->nlmsg_free(m);
  }
  fuzz::check(!w.SSID || w.SSID->size() <= 32, "an SSID has at most 32 bytes");
  fuzz::check(!w.SignalPct || (*w.SignalPct >= 0 && *w.SignalPct <= 100), "the signal is 0..100 %");
  fuzz::check(!w.RssiDbm || *w.RssiDbm < 0, "a signal in dBm is below 0");
  fuzz::check(!w.Channel || w.FreqMHz, "a channel comes with its frequency");
  checkShown(formatWifiLine(w), "the Wi-Fi line is one clean line");
}

void proxy(FuzzedDataProvider& in) {
  proxySetting s;
  s.proxy = in.ConsumeRandomLengthString(256);
  s.noProxy = in.ConsumeRandomLengthString(256);
  const std::string host = in.ConsumeRemainingBytesAsString();
  const std::string hostPort = proxyHostPortFor("https://" + host + "/api/run", s);
  fuzz::check(hostPort.find('@') == std::string::npos, "no user name or password in the proxy's name");
  if (!hostPort.empty()) {
    const size_t colon = hostPort.rfind(':');
    // The last colon counts because an IPv6 host has colons of its own. Testing for npos comes
    // first, as npos + 1 wraps to 0; the size test then demands at least one digit.
    fuzz::check(colon != std::string::npos && colon + 1 < hostPort.size() &&
                    hostPort.find_first_not_of("0123456789", colon + 1) == std::string::npos,
                "the proxy's name ends in a port");
  }
  checkShown(formatPortalProxyLine(hostPort), "the proxy line is one clean line");
  systemProxy sys{in.ConsumeRandomLengthString(64), s.proxy};
  checkShown(formatSystemProxyLine(sys), "the system proxy line is one clean line");
}

void netLine(FuzzedDataProvider& in) {
  linkFacts f;
  // Other has to remain the highest value of LinkKind, or the kinds above it are never drawn.
  f.Kind = static_cast<LinkKind>(in.ConsumeIntegralInRange(0, static_cast<int>(LinkKind::Other)));
  // The full range is drawn, negative numbers and zero included; when the bool is false the field
  // keeps its default.
  if (in.ConsumeBool()) f.SpeedMbps = in.ConsumeIntegral<int64_t>();
  if (in.ConsumeBool()) f.MTU = in.ConsumeIntegral<int>();
  f.Adapter = in.ConsumeRemainingBytesAsString();
  checkShown(formatNetLine(f), "the network line is one clean line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // FuzzedDataProvider takes integers from the end of the input and strings from its front. An
  // empty input yields the lowest value, 0, and so runs the IPv4 gateway reader on an empty table.
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: gateway(in, false); break;
    case 1: gateway(in, true); break;
    case 2: wifi(in); break;
    case 3: proxy(in); break;
    default: netLine(in); break;
  }
  return 0;
}
