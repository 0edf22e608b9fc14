// Text helpers shared by every subsystem. Texts are UTF-8; length limits count bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

inline constexpr std::string_view kEllipsis = "…";   // U+2026
inline constexpr std::string_view kDash = "—";       // U+2014
inline constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD

// Removes leading and trailing white space (characters with the Unicode White_Space property).
std::string trim(std::string_view s);
bool isBlank(std::string_view s);

// Unicode lower-casing: the simple case mapping of every character of the Unicode character
// database (one character for one; U+0130 becomes "i"). Invalid UTF-8 bytes are kept as they are.
std::string toLower(std::string_view s);
// ASCII-only case-insensitive equality.
bool equalFoldASCII(std::string_view a, std::string_view b);
// Case-insensitive equality by Unicode lower-casing.
bool equalFold(std::string_view a, std::string_view b);

// The first n bytes of s; may cut a multi-byte character apart.
std::string cutBytes(std::string_view s, size_t n);
// s when it has at most n bytes, otherwise its first n bytes followed by "…".
std::string cutEllipsis(std::string_view s, size_t n);
// trim, then cutEllipsis.
std::string trimCut(std::string_view s, size_t n);

// Length of the valid UTF-8 sequence at s[i] (its code point in *cp), or 0 when the bytes
// there are not valid UTF-8 (overlong, surrogate, above U+10FFFF, cut off) or i is past the end.
size_t decodeUTF8(std::string_view s, size_t i, char32_t* cp);

// Deletes every byte sequence that is not valid UTF-8 (nothing is put in its place).
std::string dropInvalidUTF8(std::string_view s);
// A text from outside (a network name, a device's answer) made fit to show on one line: every
// byte that starts no valid UTF-8 sequence and every control character (C0, DEL, C1) becomes
// U+FFFD, so nothing in it can break a line or steer a terminal.
std::string displaySafe(std::string_view s);
// Whether every byte of s belongs to a valid UTF-8 sequence.
bool isValidUTF8(std::string_view s);
// Puts U+FFFD in place of every byte that is not part of valid UTF-8 (one for each byte).
std::string replaceInvalidUTF8(std::string_view s);
// Number of Unicode code points (an invalid byte counts as one).
size_t codePoints(std::string_view s);

std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
// "host:port", or "[host]:port" when the host holds a colon (an IPv6 address).
std::string joinHostPort(std::string_view host, int64_t port);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);

// Reads an optional "+"/"-" sign followed by decimal digits, the whole text; no overflow.
std::optional<int64_t> parseInt(std::string_view s);
// Reads the leading integer of s (sign and digits); anything after the digits is ignored.
std::optional<int64_t> parseLeadingInt(std::string_view s);

// Numbers in the shortest decimal form that reads back to the same double.
// jsNumber: ECMAScript Number-to-String (plain unless below 1e-6 or at least 1e21; 1e+21, 1.5e-7).
// goNumber: the natural text form of a number: exponent form with at least two exponent
// digits (2e+06, 1e-05) when the decimal exponent is below -4 or at least 6.
std::string jsNumber(double v);
std::string goNumber(double v);

}  // namespace zel
