/*
 * Checks that clipboardText puts a carriage return before each lone line feed, while existing CRLF
 * pairs, text without line ends and non-ASCII characters stay as they are.
 */
#include "gui/clipboard.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(Clipboard, LinesEndInCRLF) {
  struct Row {
    const char* in;
    const char* want;
  } rows[] = {
      {"", ""},
      {"eine Zeile", "eine Zeile"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n\nBericht gespeichert: C:\\x", "\r\n\r\nBericht gespeichert: C:\\x"},
      {"schon\r\nrichtig", "schon\r\nrichtig"},
      {"Büro — …\n", "Büro — …\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(clipboardText(r.in), r.want);
  }
}

}  // namespace
}  // namespace zel
