#include <algorithm>

#include "platform/link.h"

namespace zel {

std::string wifiBand(int f) {
  if (f >= 2400 && f <= 2500) return "2,4";
  if (f >= 4900 && f < 5925) return "5";
  if (f >= 5925 && f <= 7125) return "6";
  return "";
}

// The channel numbering of IEEE 802.11 for each band, as the kernel's nl80211 and the Windows
// WLAN service count them.
std::optional<int> wifiChannel(int f) {
  if (f == 2484) return 14;
  if (f >= 2412 && f <= 2472 && (f - 2407) % 5 == 0) return (f - 2407) / 5;
  if (f == 5935) return 2;  // the 6 GHz band's one channel off its raster
  if (f >= 5955 && f <= 7115 && (f - 5950) % 5 == 0) return (f - 5950) / 5;
  if (f >= 5000 && f < 5925 && f % 5 == 0) return (f - 5000) / 5;
  if (f >= 4910 && f <= 4980 && f % 5 == 0) return (f - 4000) / 5;
  return std::nullopt;
}

int signalQualityOf(int rssiDbm) {
  return std::clamp(2 * (rssiDbm + 100), 0, 100);
}

}  // namespace zel
