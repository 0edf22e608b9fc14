#include "base/json_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "base/text.h"

namespace zel {
namespace {

using namespace std::string_literals;

std::string nested(const std::string& open, const std::string& close, size_t depth, const std::string& inner = "") {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (size_t i = 0; i < depth; ++i) s += close;
  return s;
}

// Integers are signed 64-bit: both bounds are read, one past either bound is refused.
TEST(JsonReadInt, SignedSixtyFourBitBounds) {
  struct Row {
    const char* text;
    bool ok;
    int64_t want;
  } rows[] = {
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"4294967296", true, 4294967296},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Result<Json> doc = parseJSON(std::string(R"({"n":)") + r.text + "}");
    ASSERT_TRUE(doc.ok()) << doc.err.text;
    int64_t got = 0;
    Err e = readInt(doc.value, "n", &got);
    EXPECT_EQ(!e.failed, r.ok) << e.text;
    if (r.ok) {
      EXPECT_EQ(got, r.want);
    }
  }
}

// Every value that parses can be copied, compared, written and destroyed; deeper input is an
// error instead of a crash, around the old crash point (~32,000 levels) and far beyond it.
TEST(JsonReadDepth, NestingUpToTheLimitReadsDeeperIsAnError) {
  const std::string tooDeep = "json: nesting deeper than 512 levels";
  struct Row {
    const char* name;
    std::string text;
    bool ok;
  } rows[] = {
      {"arrays at the limit", nested("[", "]", 512), true},
      {"objects at the limit", nested(R"({"a":)", "}", 511, "{}"), true},
      {"member holding arrays at the limit", R"({"end":)" + nested("[", "]", 511, "1") + "}", true},
      {"arrays one past the limit", nested("[", "]", 513), false},
      {"objects one past the limit", nested(R"({"a":)", "}", 512, "{}"), false},
      {"65 kB run answer", R"({"id":)" + nested("[", "]", 32000) + "}", false},
      {"objects 32,000 deep", nested(R"({"a":)", "}", 32000, "1"), false},
      {"arrays 100,000 deep", R"({"end":)" + nested("[", "]", 100000) + "}", false},
      {"unclosed arrays 100,000 deep", nested("[", "", 100000), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Result<Json> doc = parseJSON(r.text);
    ASSERT_EQ(doc.ok(), r.ok) << doc.err.text;
    if (!r.ok) {
      EXPECT_EQ(doc.err.text, tooDeep);
      continue;
    }
    Json copy = doc.value;
    EXPECT_TRUE(copy == doc.value);
    Result<std::string> text = writeJSON(copy);
    ASSERT_TRUE(text.ok()) << text.err.text;
    EXPECT_EQ(text.value, r.text);
  }
}

// The whole input is read: after the value only white space may follow. A NUL byte, which the
// parser would otherwise take for the end of the input, is reported where it stands.
TEST(JsonReadTrailing, NothingButWhiteSpaceAfterTheValue) {
  struct Row {
    const char* name;
    std::string text;
    std::string want;  // empty: accepted; otherwise a part of the message
  } rows[] = {
      {"white space", "{\"id\":5} \r\n\t", ""},
      {"NUL then a second value", "{\"id\":5}\0{\"id\":6}"s,
       "parse error at line 1, column 9: syntax error while parsing value - unexpected NUL byte; expected end of input"},
      {"NUL at the very end", "{\"id\":5}\0"s, "column 9: syntax error while parsing value - unexpected NUL byte"},
      {"NUL after white space on a later line", "[1]\n \0"s, "line 2, column 2: syntax error"},
      {"NUL alone", "\0"s, "unexpected NUL byte; expected '[', '{', or a literal"},
      {"NUL inside the value", "{\"id\":\0 5}"s, "column 7: syntax error while parsing value - unexpected NUL byte"},
      {"NUL after a number", "[1\0]"s, "column 3: syntax error while parsing array - unexpected NUL byte; expected ']'"},
      {"NUL before a colon", "{\"a\"\0:1}"s, "column 5: syntax error while parsing object separator - unexpected NUL byte"},
      {"NUL inside a string", "{\"id\":\"a\0\"}"s, "control character U+0000 (NUL) must be escaped"},
      {"second value", R"({"id":5} {"id":6})", "unexpected '{'; expected end of input"},
      {"junk", R"({"id":5}x)", "expected end of input"},
      {"empty", "", "unexpected end of input"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Result<Json> doc = parseJSON(r.text);
    EXPECT_EQ(doc.ok(), r.want.empty()) << doc.err.text;
    EXPECT_TRUE(contains(doc.err.text, r.want)) << doc.err.text;
    EXPECT_FALSE(startsWith(doc.err.text, "[json.exception")) << doc.err.text;
  }
}

// A byte outside valid UTF-8 reads as U+FFFD, one per byte, so reading a text gives the same
// as reading what the writer makes of it; outside a string such a byte is still a syntax error.
TEST(JsonReadUTF8, InvalidBytesReadAsReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Row {
    const char* name;
    std::string in, want;
  } rows[] = {
      {"Latin-1 letter", "\xFC" "berlastet", r + "berlastet"},
      {"truncated three-byte sequence", "a\xE2\x82" "b", "a" + r + r + "b"},
      {"encoded surrogate", "\xED\xA0\x80", r + r + r},
      {"overlong slash", "\xC0\xAF", r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"sequence cut at the end", "\xF0\x9F\x98", r + r + r},
      {"valid text stays", "B\xC3\xBCro \xF0\x9F\x98\x80", "B\xC3\xBCro \xF0\x9F\x98\x80"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<Json> doc = parseJSON(R"({"s":")" + row.in + R"("})");
    ASSERT_TRUE(doc.ok()) << doc.err.text;
    std::string got;
    ASSERT_FALSE(readString(doc.value, "s", &got));
    EXPECT_EQ(got, row.want);
    Result<Json> written = parseJSON(jsonQuote(row.in));
    ASSERT_TRUE(written.ok()) << written.err.text;
    EXPECT_EQ(written.value.get<std::string>(), got);
  }
  EXPECT_FALSE(parseJSON("{\"s\":1\xFC}").ok());
}

// The error names what the member really is; "out of range" and "not an integer" only where an
// integer was wanted and the number is one of those.
TEST(JsonReadTypes, ErrorNamesTheRealMismatch) {
  struct Row {
    const char* member;  // {"v": member}
    char reader;         // s string, b bool, i int, l int list
    std::string want;
  } rows[] = {
      {"1", 'b', R"(json: cannot read number into field "v" of type bool)"},
      {"0", 'b', R"(json: cannot read number into field "v" of type bool)"},
      {"-1", 'b', R"(json: cannot read number into field "v" of type bool)"},
      {"1.5", 'b', R"(json: cannot read number into field "v" of type bool)"},
      {"18446744073709551615", 'b', R"(json: cannot read number into field "v" of type bool)"},
      {"7", 's', R"(json: cannot read number into field "v" of type string)"},
      {"true", 'i', R"(json: cannot read boolean into field "v" of type int64)"},
      {R"("5201")", 'i', R"(json: cannot read string into field "v" of type int64)"},
      {"5201.0", 'i', R"(json: cannot read number (not an integer) into field "v" of type int64)"},
      {"5.2e3", 'i', R"(json: cannot read number (not an integer) into field "v" of type int64)"},
      {"9223372036854775808", 'i', R"(json: cannot read number (out of range) into field "v" of type int64)"},
      {"99999999999999999999", 'i', R"(json: cannot read number (out of range) into field "v" of type int64)"},
      {"-9223372036854775809", 'i', R"(json: cannot read number (out of range) into field "v" of type int64)"},
      {"22", 'l', R"(json: cannot read number into field "v" of type []int64)"},
      {"[22,false]", 'l', R"(json: cannot read boolean into field "v" of type int64)"},
      {"[22,1e30]", 'l', R"(json: cannot read number (out of range) into field "v" of type int64)"},
      {"[22,0.5]", 'l', R"(json: cannot read number (not an integer) into field "v" of type int64)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.member);
    Result<Json> doc = parseJSON(std::string(R"({"v":)") + r.member + "}");
    ASSERT_TRUE(doc.ok()) << doc.err.text;
    std::string s;
    bool b = false;
    int64_t i = 0;
    std::vector<int64_t> l;
    Err e = r.reader == 's'   ? readString(doc.value, "v", &s)
            : r.reader == 'b' ? readBool(doc.value, "v", &b)
            : r.reader == 'i' ? readInt(doc.value, "v", &i)
                              : readIntList(doc.value, "v", &l);
    EXPECT_EQ(e.text, r.want);
  }
}

// "-0" is an integer for records; read for its double value it keeps its sign. Only the token
// "-0" changes: 0, -0.0, a text "-0" and the other numbers stay as they are.
TEST(JsonReadNumbers, NegativeZero) {
  const std::string text = R"([-0, 0, -0.0, "-0", -0e1, 10, -10, {"id":-0}])";
  Result<Json> plain = parseJSON(text);
  ASSERT_TRUE(plain.ok()) << plain.err.text;
  EXPECT_TRUE(plain.value[0].is_number_integer());
  int64_t id = 7;
  EXPECT_FALSE(readInt(plain.value[7], "id", &id));
  EXPECT_EQ(id, 0);

  Result<Json> kept = parseJSON(text, NegativeZero::signedDouble);
  ASSERT_TRUE(kept.ok()) << kept.err.text;
  const Json& v = kept.value;
  for (size_t i : {0u, 2u, 4u}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(v[i].is_number_float());
    EXPECT_TRUE(std::signbit(v[i].get<double>()));
  }
  EXPECT_TRUE(v[1].is_number_integer());
  EXPECT_EQ(v[3], "-0");
  EXPECT_EQ(v[5], 10);
  EXPECT_EQ(v[6], -10);
  ASSERT_TRUE(v[7]["id"].is_number_float());
  EXPECT_TRUE(std::signbit(v[7]["id"].get<double>()));
}

// Name of member k of the objects below.
std::string memberName(size_t k) {
  std::string name = "m";
  name += std::to_string(k);
  return name;
}

// Members keep the order they were written in; a repeated name keeps its first place and takes
// its last value. Large objects, where names are found by an index, read the same.
TEST(JsonReadObjects, OrderAndRepeatedNames) {
  for (size_t n : {3u, 17u, 5000u}) {
    SCOPED_TRACE(n);
    std::string text = "{";
    for (size_t i = 0; i < n; ++i) {
      text += '"';
      text += memberName(n - i);
      text += "\":";
      text += std::to_string(i);
      text += ',';
    }
    text += "\"m1\":\"last\",\"m2\":{\"a\":1,\"a\":[2]},\"end\":true}";
    Result<Json> doc = parseJSON(text);
    ASSERT_TRUE(doc.ok()) << doc.err.text;
    const Json& v = doc.value;
    ASSERT_EQ(v.size(), n + 1);
    auto it = v.begin();
    for (size_t i = 0; i < n; ++i, ++it) ASSERT_EQ(it.key(), memberName(n - i));
    EXPECT_EQ(it.key(), "end");
    EXPECT_EQ(v["m1"], "last");
    EXPECT_EQ(writeJSON(v["m2"]).value, R"({"a":[2]})");
    EXPECT_EQ(v[memberName(n)], 0);
  }
}

}  // namespace
}  // namespace zel
