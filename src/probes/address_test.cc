/*
 * Pins the address rules with tables of input texts and expected results. The functions under test
 * keep no state, so the rows are independent and can be added in any order, and SCOPED_TRACE names
 * the row that failed. scopeOf and isLiteralIP both run trimBrackets and then parseIP, which is
 * why one table covers them and "unknown" goes with a false literal in every row.
 */
#include "probes/address.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

// The literal flag is written out rather than derived from the scope, so a change that makes the
// two functions disagree shows up.
struct ScopeCase {
  const char* text;
  const char* scope;
  bool literal;
};

TEST(Address, ScopeAndLiteral) {
  // Several rows sit on both sides of a range edge. For fe80::/10 the second byte is masked with
  // 0xc0: febf gives 0x80 and is private, fec0 gives 0xc0 and is public.
  const ScopeCase cases[] = {
      {"[::1]", "private", true},
      {"[[::1]]", "private", true},
      {"[[10.0.0.1]]", "private", true},
      {"]10.0.0.1[", "private", true},
      {"::ffff:127.0.0.1", "private", true},
      {"10.0.0.1 ", "unknown", false},
      {" 10.0.0.1", "unknown", false},
      {"", "unknown", false},
      {"example.org", "unknown", false},
      {"010.0.0.1", "unknown", false},
      {"10.0.0.01", "unknown", false},
      {"1.2.3", "unknown", false},
      {"1.2.3.4.5", "unknown", false},
      {"1.2.3.256", "unknown", false},
      {"1.2..4", "unknown", false},
      {"1.2.3.4.", "unknown", false},
      {"+1.2.3.4", "unknown", false},
      {"fe80::1%eth0", "unknown", false},
      {"[fe80::1%25eth0]", "unknown", false},
      {"1::2::3", "unknown", false},
      {":1", "unknown", false},
      {"1:", "unknown", false},
      {":::", "unknown", false},
      {"1:2:3:4:5:6:7:8:9", "unknown", false},
      {"1:2:3:4::5:6:7:8", "unknown", false},  // "::" must stand for a zero group
      {"1:2:3:4:5:6:7", "unknown", false},
      {"12345::1", "unknown", false},
      {"::ffff:1.2.3", "unknown", false},
      {"::ffff:01.2.3.4", "unknown", false},
      {"1:2:3:4:5:6:7:1.2.3.4", "unknown", false},
      {"g::1", "unknown", false},
      {"100.64.0.1", "private", true},
      {"100.127.255.255", "private", true},
      {"100.63.255.255", "public", true},
      {"100.128.0.0", "public", true},
      {"172.16.0.1", "private", true},
      {"172.31.255.255", "private", true},
      {"172.15.255.255", "public", true},
      {"172.32.0.0", "public", true},
      {"192.168.1.1", "private", true},
      {"10.255.255.255", "private", true},
      {"127.8.9.10", "private", true},
      {"169.254.10.1", "private", true},
      {"224.0.0.251", "private", true},
      {"239.255.255.250", "private", true},
      {"fe80::1", "private", true},
      {"febf::1", "private", true},
      {"fec0::1", "public", true},
      {"ff02::1", "private", true},
      {"ff05::2", "private", true},
      {"fc00::1", "private", true},
      {"fd12:3456::1", "private", true},
      {"FD12:3456::1", "private", true},
      {"::ffff:10.1.2.3", "private", true},
      {"0.0.0.0", "public", true},
      {"255.255.255.255", "public", true},
      {"::", "public", true},
      {"::10.0.0.1", "public", true},  // IPv4-compatible form stays IPv6
      {"::127.0.0.1", "public", true},
      {"8.8.8.8", "public", true},
      {"192.0.2.7", "public", true},
      {"2001:4860:4860::8888", "public", true},
      {"1:2:3:4:5:6:7:8", "public", true},
      {"1:2:3:4:5:6:1.2.3.4", "public", true},
      {"1::", "public", true},
  };
  for (const auto& c : cases) {
    // The quotes make a leading or trailing blank visible, the only difference between some
    // failing and passing texts.
    SCOPED_TRACE(std::string("text: '") + c.text + "'");
    EXPECT_EQ(scopeOf(c.text), c.scope);
    EXPECT_EQ(isLiteralIP(c.text), c.literal);
  }
}

TEST(Address, CanonicalText) {
  const std::pair<const char*, const char*> cases[] = {
      {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"::FFFF:192.168.1.10", "192.168.1.10"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"0:0:0:0:0:0:0:0", "::"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // a single zero group stays 0
      {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},  // the longer run wins
      {"1:0:0:2:3:0:0:4", "1::2:3:0:0:4"},  // the first run wins a tie
      {"1:0:0:0:0:0:0:0", "1::"},
      {"::10.0.0.1", "::a00:1"},
      {"::ffff:0:0", "0.0.0.0"},
      {"::fffe:1.2.3.4", "::fffe:102:304"},
      {"FE80::ABCD:0012", "fe80::abcd:12"},
      {"10.0.0.1", "10.0.0.1"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    auto ip = parseIP(in);
    // ASSERT, because the next line dereferences the value; a failure here ends the test and skips
    // the remaining rows.
    ASSERT_TRUE(ip.has_value());
    EXPECT_EQ(canonicalIP(*ip), want);
    // The canonical text reads back to the same value.
    auto again = parseIP(canonicalIP(*ip));
    ASSERT_TRUE(again.has_value());
    // Compares all 16 bytes. Mapped addresses pass as well, because parseIP stores dotted IPv4
    // text with the same ::ffff: prefix.
    EXPECT_EQ(*again, *ip);
  }
}

// An absent value is not private, yet that does not make it public: scopeOf tests for absence
// first and answers "unknown".
TEST(Address, PrivateOfAbsentValue) { EXPECT_FALSE(isPrivateIP(std::nullopt)); }

TEST(Address, SafeTraceHost) {
  const std::string ok255(255, 'a');
  const std::string bad256(256, 'a');
  // The checks run on the trimmed text, so a blank in front does not hide the hyphen of " -n". The
  // host need not be an address literal: "fe80::1%eth0" passes here although parseIP refuses the
  // zone suffix.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"   ", false},
      {"-n", false},
      {" -n", false},
      {bad256, false},
      {"a b", false},
      {"a;b", false},
      {"a`b", false},
      {"a\tb", false},
      {"a\nb", false},
      {"a\rb", false},
      {"a\"b", false},
      {"a'b", false},
      {"a&b", false},
      {"a|b", false},
      {"a<b", false},
      {"a>b", false},
      {ok255, true},
      {"  " + ok255 + " ", true},  // blanks around do not count toward the limit
      {"host.example.org", true},
      {" 10.0.0.1 ", true},
      {"[::1]", true},
      {"a-b", true},
      {"fe80::1%eth0", true},
  };
  for (const auto& [in, want] : cases) {
    // The size is printed because the 255 and 256 byte texts look the same once cut to 40 bytes.
    SCOPED_TRACE("text of " + std::to_string(in.size()) + " bytes: '" + in.substr(0, 40) + "'");
    EXPECT_EQ(safeTraceHost(in), want);
  }
}

TEST(Address, TrimBrackets) {
  EXPECT_EQ(trimBrackets("[[::1]]"), "::1");
  EXPECT_EQ(trimBrackets("[]"), "");
  // A blank at either end stops the trimming at once, so the brackets behind it stay.
  EXPECT_EQ(trimBrackets(" [::1] "), " [::1] ");
  EXPECT_EQ(trimBrackets("[a[b]c]"), "a[b]c");
}

}  // namespace
}  // namespace zel
