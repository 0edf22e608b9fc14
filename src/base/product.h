// Product identity: banner, window, report and every HTTP request use these.
#pragma once

#include <string_view>

namespace zel {

inline constexpr std::string_view kProductName = "ZEL-Tool.iperf";
inline constexpr std::string_view kVersion = "1.8.6";
inline constexpr std::string_view kProductLine = "ZEL-Tool.iperf 1.8.6";
inline constexpr std::string_view kUserAgent = "ZEL-Tool.iperf/1.8.6 (Quellmark KWT)";
inline constexpr std::string_view kOrgLine = "Quellmark  ·  KWT";

}  // namespace zel
