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

}  // namespace
}  // namespace zel
