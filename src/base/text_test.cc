/*
 * Checks the text helpers against literal expectations, and the JSON writer and reader along with
 * them. The larger tests are tables run in a loop, where SCOPED_TRACE adds the row's label to a
 * failure so that the broken case can be told apart. Rows about broken UTF-8 are written as raw
 * bytes, since no ordinary character literal could express them. The tests share no state and can
 * run in any order.
 */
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
  // Seven bytes exceed the limit of six, so six are kept and the ellipsis is added beyond the
  // limit; the line above has exactly six and stays whole.
  EXPECT_EQ(cutEllipsis("abcdefg", 6), "abcdef…");
  EXPECT_EQ(cutEllipsis("ä", 1), "\xC3…");  // byte cut may break a character
}

TEST(Text, LowerAndUTF8) {
  EXPECT_EQ(toLower("ÄRZTE Öl ÜBER"), "ärzte öl über");
  // The literal is split after \xFF because a hex escape takes as many hex digits as follow, and
  // "b" and "c" are hex digits. The lone C3 goes, while C3 A4 survives as ä.
  EXPECT_EQ(dropInvalidUTF8("a\xFF" "b\xC3" "c\xC3\xA4"), "abcä");
  // Nine bytes but four characters: 3 + 2 + 3 + 1.
  EXPECT_EQ(codePoints("—ü…a"), 4u);
}

TEST(Text, UnicodeLowerCasing) {
  struct Case {
    const char* script;
    std::string in, want;
  } cases[] = {
      {"Latin", "ÄÖÜ ŸÆØÅ ẞ Ƒ ǅ Ǆ Ⱥ", "äöü ÿæøå ß ƒ ǆ ǆ ⱥ"},
      {"dotted capital I", "\u0130STANBUL", "istanbul"},
      {"Greek", "ΑΘΗΝΑ ΆΈΉΊΌΎΏ Ϊ", "αθηνα άέήίόύώ ϊ"},
      {"Cyrillic", "ПРИВЕТ ЁЂЃ Ѣ Ґ Ӂ", "привет ёђѓ ѣ ґ ӂ"},
      {"Armenian", "ԱԲԳ ՖՕ", "աբգ ֆօ"},
      {"Georgian capital letters", "\u1C90\u1C91\u1CBF", "\u10D0\u10D1\u10FF"},
      {"Cherokee", "\u13A0\u13F5", "\uAB70\u13FD"},
      {"full-width Latin", "ＡＢＣ ｘ", "ａｂｃ ｘ"},
      {"Deseret (four bytes)", "\U00010400\U00010427", "\U00010428\U0001044F"},
      {"letter-like symbols", "\u212A\u2126\u212B", "kωå"},
      {"uncased", "日本語 ١٢٣ 123 —…", "日本語 ١٢٣ 123 —…"},
      {"invalid bytes stay", "A\xFF" "B\xC3", "a\xFF" "b\xC3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(toLower(c.in), c.want);
    // equalFold lowers both sides, so this also requires that lower-casing the expected text
    // changes nothing.
    EXPECT_TRUE(equalFold(c.in, c.want));
  }
  // Folding concerns case alone; an accent still makes a difference.
  EXPECT_FALSE(equalFold("ärzte", "arzte"));
}

TEST(Text, UnicodeWhiteSpace) {
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"ASCII", " \t\n\v\f\rx y\r\n", "x y"},
      {"no-break space", "\u00A0x\u00A0", "x"},
      {"em space", "\u2003x\u2003", "x"},
      {"ideographic space", "\u3000x\u3000", "x"},
      {"next line, line and paragraph separators", "\u0085\u2028x\u2029", "x"},
      {"ogham, narrow and medium spaces", "\u1680\u202Fx\u205F", "x"},
      {"space inside stays", "\u3000a\u3000b\u3000", "a\u3000b"},
      {"zero width space is no white space", "\u200Bx\u200B", "\u200Bx\u200B"},
      {"byte order mark is no white space", "\uFEFFx", "\uFEFFx"},
      {"mongolian vowel separator is no white space", "\u180Ex", "\u180Ex"},
      {"invalid byte ends the trim", "\xA0 x", "\xA0 x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim(c.in), c.want);
  }
  // Mixes three-byte, two-byte and ASCII spaces, so the forward walk in trim must step by the
  // decoded length to consume them all.
  EXPECT_TRUE(isBlank("\u3000\u00A0\u2003 \t"));
  // U+200B has no White_Space property, so a text that looks empty on screen still does not count
  // as blank.
  EXPECT_FALSE(isBlank("\u200B"));
}

TEST(Text, UTF8Validation) {
  struct Case {
    const char* name;
    std::string in;
    size_t len;        // what decodeUTF8 reads at the start; 0: invalid
    char32_t cp;       // the code point read
    std::string kept;  // what dropInvalidUTF8 leaves
  } cases[] = {
      {"ASCII", "a", 1, 'a', "a"},
      {"NUL", std::string(1, '\0'), 1, 0, std::string(1, '\0')},
      {"two bytes", "ä", 2, 0xE4, "ä"},
      {"three bytes", "€", 3, 0x20AC, "€"},
      {"four bytes", "\U0001F600", 4, 0x1F600, "\U0001F600"},
      {"largest", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {"overlong slash", "\xC0\xAF", 0, 0, ""},
      {"overlong three bytes", "\xE0\x80\xAF", 0, 0, ""},
      {"overlong four bytes", "\xF0\x80\x80\xAF", 0, 0, ""},
      {"surrogate", "\xED\xA0\x80", 0, 0, ""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0, ""},
      {"cut off", "\xE2\x82", 0, 0, ""},
      {"lone continuation byte", "\x80", 0, 0, ""},
      {"continuation missing", "\xC3(", 0, 0, "("},
      {"five-byte form", "\xF8\x88\x80\x80\x80", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a value that no row expects. The NUL row therefore proves that a decoded 0 was
    // really written and not merely left over.
    char32_t cp = 0xFFFF;
    EXPECT_EQ(decodeUTF8(c.in, 0, &cp), c.len);
    // For invalid input only the length 0 is promised, so the code point is not compared.
    if (c.len) {
      EXPECT_EQ(cp, c.cp);
    }
    EXPECT_EQ(dropInvalidUTF8(c.in), c.kept);
  }
  // Three kinds of bytes in one text: the encoded surrogate is dropped as three single bytes, the
  // valid E2 82 AC stays as the euro sign, and the same sequence cut off at the end disappears.
  EXPECT_EQ(dropInvalidUTF8("a\xED\xA0\x80" "b\xE2\x82\xAC" "c\xE2\x82"), "ab€c");
  EXPECT_EQ(codePoints("a\xFF\xFE\U0001F600"), 4u);  // each invalid byte counts as one
}

TEST(Text, Integers) {
  EXPECT_EQ(parseInt("+5202"), 5202);
  EXPECT_EQ(parseInt("-2"), -2);
  EXPECT_FALSE(parseInt("5a"));
  EXPECT_FALSE(parseInt(""));
  // A sign without digits is not a number.
  EXPECT_FALSE(parseInt("+"));
  // Twenty digits do not fit in int64_t: the result is empty instead of wrapped or clamped.
  EXPECT_FALSE(parseInt("99999999999999999999"));
  // The same kind of tail makes parseInt fail above; here it only ends the number.
  EXPECT_EQ(parseLeadingInt("3abc"), 3);
  EXPECT_EQ(parseLeadingInt("+3"), 3);
  EXPECT_FALSE(parseLeadingInt("abc"));
}

// The rows sit on both sides of the switches to exponent form: 123456 and 1234567 for goNumber,
// 1e20 and 1e21 for jsNumber, 0.0001 and 1e-5 for goNumber's lower bound.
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
  // "b" is inserted before "a", so the expected text would not match if the object sorted its
  // members.
  Json v = Json::object();
  v["b"] = "<a&b>\xE2\x80\xA8\xE2\x80\xA9\x01\"\\";
  v["a"] = Json::array({1, 2.5, nullptr, true});
  v["c"] = "x\xFFy";
  auto r = writeJSON(v);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value,
            R"({"b":"\u003ca\u0026b\u003e\u2028\u2029\u0001\"\\","a":[1,2.5,null,true],"c":"x\ufffdy"})");
  // A bare scalar is a complete document too: writeJSON never opens a container for it.
  EXPECT_EQ(writeJSON(Json(1e21)).value, "1e+21");
  EXPECT_EQ(writeJSON(Json(94.37)).value, "94.37");
  EXPECT_EQ(writeJSON(Json("ä—")).value, "\"ä—\"");
  // JSON has no infinity, so writeScalar's error has to come out through writeJSON.
  EXPECT_FALSE(writeJSON(Json(std::numeric_limits<double>::infinity())).ok());
}

TEST(JsonRead, StrictTypes) {
  auto doc = parseJSON(R"({"Port": 5, "f": 5.0, "e": 1e3, "s": "x", "n": null, "big": 18446744073709551615,
                           "PORT": 7, "l": [1, 2]})");
  ASSERT_TRUE(doc.ok());
  int64_t i = 0;
  // The read functions return something that tests true on failure, so EXPECT_FALSE means the read
  // succeeded.
  EXPECT_FALSE(readInt(doc.value, "Port", &i));
  EXPECT_EQ(i, 5);
  // Both "Port" and "PORT" match here when case is ignored; the test asks only that the read
  // succeeds, not which of them is taken.
  EXPECT_FALSE(readInt(doc.value, "port", &i));  // case-insensitive when no exact name
  // A number written with a fraction or an exponent is refused even when its value is whole, as
  // 5.0 and 1e3 are.
  EXPECT_TRUE(readInt(doc.value, "f", &i));
  EXPECT_TRUE(readInt(doc.value, "e", &i));
  EXPECT_TRUE(readInt(doc.value, "s", &i));
  // The number is 2^64 - 1, beyond the int64_t maximum of 2^63 - 1.
  EXPECT_TRUE(readInt(doc.value, "big", &i));
  // A fresh value shows that null counts as success and leaves the target alone.
  i = 9;
  EXPECT_FALSE(readInt(doc.value, "n", &i));
  EXPECT_EQ(i, 9);
  bool b = true;
  EXPECT_TRUE(readBool(doc.value, "Port", &b));
  std::vector<int64_t> l;
  EXPECT_FALSE(readIntList(doc.value, "l", &l));
  EXPECT_EQ(l, (std::vector<int64_t>{1, 2}));
  EXPECT_FALSE(parseJSON("").ok());
  // A complete value followed by more text is refused as a whole.
  EXPECT_FALSE(parseJSON("{} x").ok());
}

}  // namespace
}  // namespace zel
