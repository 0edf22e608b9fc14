#include "base/text.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/json_read.h"
#include "base/json_write.h"

namespace zel {
namespace {

TEST(Text, TrimAndCut) {
  EXPECT_EQ(trim("  a b \t\n"), "a b");
  EXPECT_EQ(trim("\xC2\xA0x\xE2\x80\x83"), "x");  // NBSP and EM SPACE
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(cutEllipsis("abcdef", 6), "abcdef");
  EXPECT_EQ(cutEllipsis("abcdefg", 6), "abcdef…");
  EXPECT_EQ(cutEllipsis("ä", 1), "\xC3…");  // byte cut may break a character
}

TEST(Text, LowerAndUTF8) {
  EXPECT_EQ(toLower("ÄRZTE Öl ÜBER"), "ärzte öl über");
  EXPECT_EQ(dropInvalidUTF8("a\xFF" "b\xC3" "c\xC3\xA4"), "abcä");
  EXPECT_EQ(codePoints("—ü…a"), 4u);
}

TEST(Text, Integers) {
  EXPECT_EQ(parseInt("+5202"), 5202);
  EXPECT_EQ(parseInt("-2"), -2);
  EXPECT_FALSE(parseInt("5a"));
  EXPECT_FALSE(parseInt(""));
  EXPECT_FALSE(parseInt("+"));
  EXPECT_FALSE(parseInt("99999999999999999999"));
  EXPECT_EQ(parseLeadingInt("3abc"), 3);
  EXPECT_EQ(parseLeadingInt("+3"), 3);
  EXPECT_FALSE(parseLeadingInt("abc"));
}

TEST(Text, NumberForms) {
  struct Case {
    double v;
    const char* js;
    const char* go;
  } cases[] = {
      {42, "42", "42"},
      {2e6, "2000000", "2e+06"},
      {1234567, "1234567", "1.234567e+06"},
      {123456, "123456", "123456"},
      {0.5, "0.5", "0.5"},
      {1e-5, "0.00001", "1e-05"},
      {0.0001, "0.0001", "0.0001"},
      {1e-7, "1e-7", "1e-07"},
      {1e21, "1e+21", "1e+21"},
      {1e20, "100000000000000000000", "1e+20"},
      {33.333333333333336, "33.333333333333336", "33.333333333333336"},
      {-1.5, "-1.5", "-1.5"},
      {0, "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.js);
    EXPECT_EQ(jsNumber(c.v), c.js);
    EXPECT_EQ(goNumber(c.v), c.go);
  }
  EXPECT_EQ(goNumber(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(goNumber(-std::numeric_limits<double>::infinity()), "-Inf");
}

TEST(JsonWrite, EscapesAndOrder) {
  Json v = Json::object();
  v["b"] = "<a&b>\xE2\x80\xA8\xE2\x80\xA9\x01\"\\";
  v["a"] = Json::array({1, 2.5, nullptr, true});
  v["c"] = "x\xFFy";
  auto r = writeJSON(v);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value,
            R"({"b":"\u003ca\u0026b\u003e\u2028\u2029\u0001\"\\","a":[1,2.5,null,true],"c":"x\ufffdy"})");
  EXPECT_EQ(writeJSON(Json(1e21)).value, "1e+21");
  EXPECT_EQ(writeJSON(Json(94.37)).value, "94.37");
  EXPECT_EQ(writeJSON(Json("ä—")).value, "\"ä—\"");
  EXPECT_FALSE(writeJSON(Json(std::numeric_limits<double>::infinity())).ok());
}

TEST(JsonRead, StrictTypes) {
  auto doc = parseJSON(R"({"Port": 5, "f": 5.0, "e": 1e3, "s": "x", "n": null, "big": 18446744073709551615,
                           "PORT": 7, "l": [1, 2]})");
  ASSERT_TRUE(doc.ok());
  int64_t i = 0;
  EXPECT_FALSE(readInt(doc.value, "Port", &i));
  EXPECT_EQ(i, 5);
  EXPECT_FALSE(readInt(doc.value, "port", &i));  // case-insensitive when no exact name
  EXPECT_TRUE(readInt(doc.value, "f", &i));
  EXPECT_TRUE(readInt(doc.value, "e", &i));
  EXPECT_TRUE(readInt(doc.value, "s", &i));
  EXPECT_TRUE(readInt(doc.value, "big", &i));
  i = 9;
  EXPECT_FALSE(readInt(doc.value, "n", &i));
  EXPECT_EQ(i, 9);
  bool b = true;
  EXPECT_TRUE(readBool(doc.value, "Port", &b));
  std::vector<int64_t> l;
  EXPECT_FALSE(readIntList(doc.value, "l", &l));
  EXPECT_EQ(l, (std::vector<int64_t>{1, 2}));
  EXPECT_FALSE(parseJSON("").ok());
  EXPECT_FALSE(parseJSON("{} x").ok());
}

}  // namespace
}  // namespace zel
