// Address rules shared by all probes: bracket trimming, literal test, canonical text,
// private ranges, scope words and the host-safety test. Pure functions.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

using IPValue = std::array<unsigned char, 16>;  // IPv4 held as ::ffff:a.b.c.d

std::string trimBrackets(std::string_view s);
std::optional<IPValue> parseIP(std::string_view s);  // after bracket trimming by the caller
std::string canonicalIP(const IPValue& ip);
bool isLiteralIP(std::string_view s);
bool isPrivateIP(const std::optional<IPValue>& ip);
std::string scopeOf(std::string_view s);
bool safeTraceHost(std::string_view s);

}  // namespace zel
