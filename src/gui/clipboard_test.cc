#include "gui/clipboard.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace zel {
namespace {

// The copy of log lines whose label came from the portal: the clipboard takes text up to its
// first NUL and, on Linux, passes the bytes on as they are. The whole text arrives, as valid
// UTF-8, with U+FFFD where the NUL or a stray byte stood.
TEST(Clipboard, CopyOfLogLinesKeepsEverythingAfterANulAndIsValidUTF8) {
  using namespace std::string_literals;
  struct Row {
    const char* name;
    std::string in;
    std::string characters;  // clipboardCharacters
  } rows[] = {
      {"NUL in a label", "Ziel 1/2  Mensa\0Nord  (a.test)\n  Ping  ok\n"s,
       "Ziel 1/2  Mensa\xEF\xBF\xBDNord  (a.test)\n  Ping  ok\n"},
      {"Latin-1 byte in a label", "Ziel 1/1  B\xFCro  (b.test)\nFertig\n", "Ziel 1/1  B\xEF\xBF\xBDro  (b.test)\nFertig\n"},
      {"cut character, then NUL", "x\xE2\x82\0y"s, "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy"},
      {"valid text stays", "Büro — …\n", "Büro — …\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(clipboardCharacters(r.in), r.characters);
    const std::string out = clipboardText(r.in);
    EXPECT_EQ(std::string(out.c_str()), out) << "a NUL would end the clipboard's text there";
    EXPECT_TRUE(isValidUTF8(out));
  }
}

}  // namespace
}  // namespace zel
