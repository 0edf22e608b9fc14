#include "probes/address.h"

#include <cstdint>
#include <vector>

#include "base/text.h"

namespace zel {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Dotted decimal with exactly four fields of 0..255. A field with a leading zero is refused:
// some tools read 010 as octal, so such a text names a different address depending on who reads it.
bool parseIPv4(std::string_view s, unsigned char out[4]) {
  int field = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    int value = 0;
    while (i < s.size() && isDigit(s[i])) {
      value = value * 10 + (s[i] - '0');
      if (i - start >= 3) return false;  // more than three digits
      ++i;
    }
    size_t len = i - start;
    if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return false;
    out[field++] = static_cast<unsigned char>(value);
    if (field == 4) return i == s.size();
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
  }
}

// RFC 4291 text forms: hex groups of one to four digits, at most one "::" standing for at least
// one zero group, and an optional dotted IPv4 tail in place of the last two groups.
bool parseIPv6(std::string_view s, IPValue& out) {
  out.fill(0);
  int ellipsis = -1;  // byte index where "::" stood
  size_t n = 0;       // bytes filled
  size_t i = 0;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    i = 2;
    if (i == s.size()) return true;  // "::"
  }
  while (n < 16) {
    // A dotted IPv4 tail: only where at least four bytes are left.
    size_t j = i;
    while (j < s.size() && hexValue(s[j]) >= 0) ++j;
    if (j < s.size() && s[j] == '.') {
      if (n > 12) return false;
      unsigned char v4[4];
      if (!parseIPv4(s.substr(i), v4)) return false;
      for (int k = 0; k < 4; ++k) out[n++] = v4[k];
      i = s.size();
      break;
    }
    size_t len = j - i;
    if (len == 0 || len > 4) return false;
    unsigned value = 0;
    for (size_t k = i; k < j; ++k) value = value * 16 + static_cast<unsigned>(hexValue(s[k]));
    out[n++] = static_cast<unsigned char>(value >> 8);
    out[n++] = static_cast<unsigned char>(value & 0xff);
    i = j;
    if (i == s.size()) break;
    if (s[i] != ':') return false;  // also catches a zone suffix ("%eth0")
    ++i;
    if (i < s.size() && s[i] == ':') {
      if (ellipsis >= 0) return false;  // a second "::"
      ellipsis = static_cast<int>(n);
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return false;  // a single trailing colon
    }
  }
  if (i != s.size()) return false;
  if (ellipsis < 0) return n == 16;
  if (n == 16) return false;  // "::" must stand for at least one group
  // Move the groups after "::" to the end.
  size_t tail = n - static_cast<size_t>(ellipsis);
  for (size_t k = 0; k < tail; ++k) {
    out[15 - k] = out[n - 1 - k];
    out[n - 1 - k] = 0;
  }
  return true;
}

bool isMappedV4(const IPValue& ip) {
  for (int i = 0; i < 10; ++i)
    if (ip[i] != 0) return false;
  return ip[10] == 0xff && ip[11] == 0xff;
}

}  // namespace

std::string trimBrackets(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == '[' || s[b] == ']')) ++b;
  while (e > b && (s[e - 1] == '[' || s[e - 1] == ']')) --e;
  return std::string(s.substr(b, e - b));
}

std::optional<IPValue> parseIP(std::string_view s) {
  IPValue ip{};
  unsigned char v4[4];
  if (parseIPv4(s, v4)) {
    ip[10] = 0xff;
    ip[11] = 0xff;
    for (int k = 0; k < 4; ++k) ip[12 + k] = v4[k];
    return ip;
  }
  if (s.find(':') != std::string_view::npos && parseIPv6(s, ip)) return ip;
  return std::nullopt;
}

std::string canonicalIP(const IPValue& ip) {
  if (isMappedV4(ip)) {
    return std::to_string(ip[12]) + "." + std::to_string(ip[13]) + "." + std::to_string(ip[14]) + "." +
           std::to_string(ip[15]);
  }
  unsigned groups[8];
  for (int g = 0; g < 8; ++g) groups[g] = static_cast<unsigned>(ip[2 * g]) << 8 | ip[2 * g + 1];
  // RFC 5952: the longest run of at least two zero groups becomes "::", the first on a tie.
  int bestStart = -1, bestLen = 0;
  for (int g = 0; g < 8;) {
    if (groups[g] != 0) {
      ++g;
      continue;
    }
    int start = g;
    while (g < 8 && groups[g] == 0) ++g;
    if (g - start > bestLen) {
      bestStart = start;
      bestLen = g - start;
    }
  }
  if (bestLen < 2) bestStart = -1;
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int g = 0; g < 8; ++g) {
    if (g == bestStart) {
      out += "::";
      g += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (groups[g] >> shift) & 0xf;
      if (d != 0 || started || shift == 0) {
        out += kHex[d];
        started = true;
      }
    }
  }
  return out;
}

bool isLiteralIP(std::string_view s) { return parseIP(trimBrackets(s)).has_value(); }

bool isPrivateIP(const std::optional<IPValue>& ip) {
  if (!ip) return false;
  const IPValue& a = *ip;
  if (isMappedV4(a)) {
    const unsigned char b0 = a[12], b1 = a[13], b2 = a[14];
    if (b0 == 127) return true;                             // loopback
    if (b0 == 169 && b1 == 254) return true;                // link-local unicast
    if (b0 == 224 && b1 == 0 && b2 == 0) return true;       // link-local multicast
    if ((b0 & 0xf0) == 224) return true;                    // multicast
    if (b0 == 10) return true;                              // RFC 1918
    if (b0 == 192 && b1 == 168) return true;                // RFC 1918
    if (b0 == 172 && b1 >= 16 && b1 <= 31) return true;    // RFC 1918
    return b0 == 100 && b1 >= 64 && b1 <= 127;              // shared address space (CGNAT)
  }
  bool loopback = a[15] == 1;
  for (int i = 0; i < 15 && loopback; ++i) loopback = a[i] == 0;
  if (loopback) return true;
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return true;  // fe80::/10
  if (a[0] == 0xff) return true;                           // multicast, link-local included
  return a[0] == 0xfc || a[0] == 0xfd;                     // unique local fc00::/7
}

std::string scopeOf(std::string_view s) {
  auto ip = parseIP(trimBrackets(s));
  if (!ip) return "unknown";
  return isPrivateIP(ip) ? "private" : "public";
}

bool safeTraceHost(std::string_view s) {
  const std::string t = trim(s);
  if (t.empty() || t.size() > 255 || t[0] == '-') return false;
  for (char c : t) {
    switch (c) {
      case ' ': case '\t': case '\n': case '\r': case '"': case '\'':
      case '`': case ';': case '&': case '|': case '<': case '>':
        return false;
      default:
        break;
    }
  }
  return true;
}

}  // namespace zel
