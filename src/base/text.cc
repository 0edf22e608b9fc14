/*
 * Implements the UTF-8 and number helpers as functions without shared state. The functions that
 * work on characters walk the text through decodeUTF8: they advance by the length it returns, and
 * where it returns 0 they choose for themselves what to do with the bad byte. Number output goes
 * through shortestDigits, whose digit string and point position expForm or plainForm lay out;
 * jsNumber and goNumber differ mainly in when they switch to an exponent.
 */
#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <utf8proc.h>

namespace zel {

// Writes *out only on success. Callers pass an uninitialised variable, so they must test the
// returned length before they read it.
size_t decodeUTF8(std::string_view s, size_t i, char32_t* out) {
  if (i >= s.size()) return 0;
  utf8proc_int32_t cp = 0;
  // utf8proc refuses overlong forms, surrogates, values above U+10FFFF and cut-off sequences.
  const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  if (n <= 0 || cp < 0) return 0;
  *out = static_cast<char32_t>(cp);
  return static_cast<size_t>(n);
}

namespace {

void appendRune(std::string& o, char32_t cp) {
  // Four bytes is the longest UTF-8 form, so any encoded code point fits.
  utf8proc_uint8_t buf[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  o.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// The Unicode White_Space property: the space, line and paragraph separators (categories Zs,
// Zl, Zp) and the control characters TAB, LF, VT, FF, CR and NEL, which no category marks.
bool isSpaceRune(char32_t c) {
  if ((c >= '\t' && c <= '\r') || c == 0x85) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

// The simple (one to one) lower-case mapping of the Unicode character database.
char32_t lowerRune(char32_t c) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

}  // namespace

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e) {
    char32_t cp;
    size_t n = decodeUTF8(s, b, &cp);
    if (n == 0 || !isSpaceRune(cp)) break;
    b += n;
  }
  while (e > b) {
    // Walk back to the start of the last sequence.
    size_t k = e - 1;
    while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) --k;
    char32_t cp;
    size_t n = decodeUTF8(s, k, &cp);
    // The sequence found at k has to end exactly at e. In "x \x80" the walk back passes the stray
    // byte and lands on the space, which decodes to one byte and ends at 2, not 3; the trim stops
    // there instead of removing the stray byte along with the space.
    if (n == 0 || k + n != e || !isSpaceRune(cp)) break;
    e = k;
  }
  return std::string(s.substr(b, e - b));
}

bool isBlank(std::string_view s) { return trim(s).empty(); }

std::string toLower(std::string_view s) {
  std::string o;
  // Only a first guess: lower-casing can change the byte length. U+023A grows from two bytes to
  // three, and the Kelvin sign U+212A shrinks from three to one.
  o.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = decodeUTF8(s, i, &cp);
    if (n == 0) {
      o += s[i++];
      continue;
    }
    appendRune(o, lowerRune(cp));
    i += n;
  }
  return o;
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Upper and lower case lie 32 apart in ASCII: 'A' is 65, 'a' is 97.
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// No early exit on different sizes, because texts of unequal byte length can be equal here: U+212A
// (three bytes) matches "k".
bool equalFold(std::string_view a, std::string_view b) { return toLower(a) == toLower(b); }

std::string cutBytes(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

std::string cutEllipsis(std::string_view s, size_t n) {
  if (s.size() <= n) return std::string(s);
  // The limit covers the kept text only; the three-byte ellipsis comes on top, so the result can
  // have n + 3 bytes.
  return std::string(s.substr(0, n)) + std::string(kEllipsis);
}

std::string trimCut(std::string_view s, size_t n) { return cutEllipsis(trim(s), n); }

namespace {

// s with each byte that is not part of valid UTF-8 replaced by `replacement`.
std::string repairUTF8(std::string_view s, std::string_view replacement) {
  std::string o;
  o.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = decodeUTF8(s, i, &cp);
    if (n == 0) {
      o += replacement;
      // Retrying at the very next byte keeps good text that follows a broken start: in C3 28 only
      // C3 is replaced and "(" stays.
      ++i;
      continue;
    }
    o.append(s.substr(i, n));
    i += n;
  }
  return o;
}

}  // namespace

std::string displaySafe(std::string_view s) {
  std::string o;
  o.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = decodeUTF8(s, i, &cp);
    if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      o.append(kReplacementChar);
      // A valid control character is skipped whole, so the two bytes of U+0085 become one
      // replacement, while an invalid byte counts by itself.
      i += n == 0 ? 1 : n;
      continue;
    }
    o.append(s.substr(i, n));
    i += n;
  }
  return o;
}

std::string dropInvalidUTF8(std::string_view s) { return repairUTF8(s, ""); }
std::string replaceInvalidUTF8(std::string_view s) { return repairUTF8(s, kReplacementChar); }

bool isValidUTF8(std::string_view s) {
  char32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    size_t n = decodeUTF8(s, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

size_t codePoints(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++count) {
    char32_t cp;
    size_t n = decodeUTF8(s, i, &cp);
    i += n == 0 ? 1 : n;
  }
  return count;
}

// Gives one part more than there are separators: "a," yields "a" and "", and an empty text yields
// one empty part.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::string joinHostPort(std::string_view host, int64_t port) {
  std::string h(host);
  // The host is expected without brackets, since any colon in it adds a pair.
  if (h.find(':') != std::string::npos) h = "[" + h + "]";
  return h + ":" + std::to_string(port);
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string o;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) o += sep;
    o += parts[i];
  }
  return o;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  // The size test has to come first: with a longer p the subtraction would wrap and substr would
  // throw. startsWith needs none, as substr(0, n) stops at the end of s.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::optional<int64_t> parseLeadingInt(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == digits) return std::nullopt;
  // Accumulate as a negative number so INT64_MIN fits.
  int64_t v = 0;
  for (size_t k = digits; k < i; ++k) {
    int d = s[k] - '0';
    // Division truncates toward zero, so this is the smallest v that can still take the digit d.
    // At v = -922337203685477580 the digit 8 passes and gives exactly INT64_MIN; the digit 9 moves
    // the bound to -922337203685477579 and is refused.
    if (v < (INT64_MIN + d) / 10) return std::nullopt;
    v = v * 10 - d;
  }
  if (!neg) {
    // +9223372036854775808 has no int64_t form, and negating INT64_MIN would overflow.
    if (v == INT64_MIN) return std::nullopt;
    v = -v;
  }
  return v;
}

std::optional<int64_t> parseInt(std::string_view s) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  // The loop above proved that only digits follow the sign, so nothing can be ignored here, and
  // the overflow check is shared.
  return parseLeadingInt(s);
}

namespace {

// Shortest round-trip digits and decimal exponent: v = 0.d1d2d3... × 10^point.
struct Digits {
  std::string digits;
  int point = 0;  // position of the decimal point relative to the digit string
};

// Expects a finite value above zero: its callers settle zero and non-finite values first and pass
// the absolute value, adding the sign themselves.
Digits shortestDigits(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, r.ptr);  // d.ddde±XX
  size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  int exp = std::stoi(s.substr(e + 1));
  Digits d;
  for (char c : mant)
    if (c != '.') d.digits += c;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  // Scientific form has one digit before the point, hence the + 1: 1.234e+02 becomes point 3.
  d.point = exp + 1;
  return d;
}

std::string expForm(const Digits& d, bool twoDigitExp) {
  std::string o = d.digits.substr(0, 1);
  if (d.digits.size() > 1) o += "." + d.digits.substr(1);
  int exp = d.point - 1;
  o += exp < 0 ? "e-" : "e+";
  std::string es = std::to_string(exp < 0 ? -exp : exp);
  if (twoDigitExp && es.size() < 2) es = "0" + es;
  return o + es;
}

std::string plainForm(const Digits& d) {
  const std::string& g = d.digits;
  // The three cases place the point before, after and inside the digits: "1" with point -4 gives
  // 0.00001, "2" with point 7 gives 2000000, "1234" with point 3 gives 123.4.
  if (d.point <= 0) return "0." + std::string(-d.point, '0') + g;
  if (static_cast<size_t>(d.point) >= g.size()) return g + std::string(d.point - g.size(), '0');
  return g.substr(0, d.point) + "." + g.substr(d.point);
}

std::string special(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "+Inf" : "-Inf";
}

}  // namespace

std::string jsNumber(double v) {
  if (!std::isfinite(v)) return special(v);
  // Negative zero also compares equal to 0 and loses its sign here, whereas goNumber keeps it as
  // "-0".
  if (v == 0) return "0";
  std::string sign = v < 0 ? "-" : "";
  Digits d = shortestDigits(std::fabs(v));
  // ECMAScript: plain decimal while the point position n satisfies -6 < n <= 21.
  if (d.point <= -6 || d.point > 21) return sign + expForm(d, false);
  return sign + plainForm(d);
}

std::string goNumber(double v) {
  if (!std::isfinite(v)) return special(v);
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  std::string sign = v < 0 ? "-" : "";
  Digits d = shortestDigits(std::fabs(v));
  int exp = d.point - 1;
  // 123456 has exponent 5 and stays plain; 1234567 has exponent 6 and becomes 1.234567e+06.
  if (exp < -4 || exp >= 6) return sign + expForm(d, true);
  return sign + plainForm(d);
}

}  // namespace zel
