#include "base/json_write.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Every byte outside valid UTF-8 becomes its own \ufffd, also inside a broken multi-byte
// sequence; a well-formed U+FFFD and DEL pass through unchanged.
TEST(JsonWriteUTF8, EachInvalidByteIsOneReplacement) {
  struct Row {
    const char* name;
    std::string in;
    std::string want;
  } rows[] = {
      {"truncated three-byte sequence", "a\xE2\x82" "b", R"("a\ufffd\ufffdb")"},
      {"encoded surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"overlong slash", "\xC0\xAF", R"("\ufffd\ufffd")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"lone continuation byte", "\x80z", R"("\ufffdz")"},
      {"sequence cut at the end", "\xF0\x9F\x98", R"("\ufffd\ufffd\ufffd")"},
      {"valid four-byte, U+FFFD and DEL", "\xF0\x9F\x98\x80\xEF\xBF\xBD\x7F", "\"\xF0\x9F\x98\x80\xEF\xBF\xBD\x7F\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(jsonQuote(r.in), r.want);
  }
}

// The writer holds its own stack: a value nested far beyond any real one is written whole.
TEST(JsonWriteDepth, DeepValuesAreWrittenWhole) {
  // {"a":[{"a":[ … [1] … ,2]},2]}: 100,001 levels of objects and arrays with siblings.
  const int pairs = 50000;
  Json v = Json::array({1});
  for (int i = 0; i < pairs; ++i) {
    Json inner = Json::array();
    inner.push_back(std::move(v));
    inner.push_back(2);
    v = Json::object();
    v["a"] = std::move(inner);
  }
  std::string want;
  for (int i = 0; i < pairs; ++i) want += "{\"a\":[";
  want += "[1]";
  for (int i = 0; i < pairs; ++i) want += ",2]}";
  Result<std::string> text = writeJSON(v);
  ASSERT_TRUE(text.ok()) << text.err.text;
  EXPECT_EQ(text.value, want);
}

}  // namespace
}  // namespace zel
