#include "gui/widgets/log_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/widgets/log_view.h"
#include "gui/widgets/text_edit.h"

namespace zel {
namespace {

std::shared_ptr<logStore> logOf(const std::vector<std::string>& lines) {
  auto log = std::make_shared<logStore>();
  for (const std::string& l : lines) appendLogLine(*log, l);
  return log;
}

// Offsets are code points, lines end with their line break, and a part taken earlier reads
// the log as it was then, however much came after it.
TEST(LogText, PartsReadByCodePointsAndStayAsTaken) {
  auto log = logOf({"Quell-IP: 10.0.0.2", "", "Gateway:  10.0.0.1 · 3/3 · 2,0 ms"});
  const std::string whole = "Quell-IP: 10.0.0.2\n\nGateway:  10.0.0.1 · 3/3 · 2,0 ms";
  logPart then = logNow(log);
  EXPECT_EQ(then.Bytes, whole.size());
  EXPECT_EQ(then.Lines, 3u);
  EXPECT_EQ(then.Chars, 53u);
  EXPECT_EQ(logTextOf(then), whole);

  appendLogLine(*log, "„Büro“ — fertig …");
  logPart now = logNow(log);
  EXPECT_EQ(logTextOf(then), whole);
  EXPECT_EQ(logTextOf(now), whole + "\n„Büro“ — fertig …");
  EXPECT_EQ(now.Chars, 53u + 1 + 17);

  struct row {
    size_t From, To;
    const char* Want;
  } const slices[] = {
      {0, 8, "Quell-IP"},
      {18, 20, "\n\n"},
      {38, 43, " · 3/"},  // "·" is two bytes
      {54, 60, "„Büro“"},
      {63, 999, "fertig …"},  // clamped to the end
      {5, 5, ""},
      {999, 1000, ""},
  };
  for (const row& r : slices) {
    SCOPED_TRACE(r.From);
    EXPECT_EQ(logSlice(now, r.From, r.To), r.Want);
  }
  EXPECT_EQ(logSlice(then, 41, 999), "3/3 · 2,0 ms");  // the earlier part ends where it ended

  struct line {
    size_t At, Start, End;
  } const lines[] = {{0, 0, 19}, {18, 0, 19}, {19, 19, 20}, {20, 20, 54}, {60, 54, 71}, {500, 54, 71}};
  for (const line& l : lines) {
    SCOPED_TRACE(l.At);
    size_t s = 0, e = 0;
    logLineAt(now, l.At, &s, &e);
    EXPECT_EQ(s, l.Start);
    EXPECT_EQ(e, l.End);
  }

  EXPECT_EQ(logCharOf(*log, 0), 0u);
  EXPECT_EQ(logCharOf(*log, whole.find("3/3")), 41u);
  EXPECT_EQ(logCharOf(*log, log->Text.size()), now.Chars);
}

// A tool's raw bytes reach the log as U+FFFD, so every reader can decode it; an empty log and
// a part of no log read as nothing.
TEST(LogText, InvalidBytesAndEmptyLogs) {
  auto log = logOf({std::string("ping: \xff\xfe Antwort\xc3"), std::string("a\0b", 3)});
  EXPECT_EQ(log->Text, std::string("ping: \xEF\xBF\xBD\xEF\xBF\xBD Antwort\xEF\xBF\xBD\na\0b", 27));
  EXPECT_EQ(logNow(log).Chars, 21u);
  EXPECT_EQ(logSlice(logNow(log), 6, 8), "\xEF\xBF\xBD\xEF\xBF\xBD");

  logPart none;
  EXPECT_EQ(logTextOf(none), "");
  size_t s = 9, e = 9;
  logLineAt(none, 3, &s, &e);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(e, 0u);
  EXPECT_EQ(logTextOf(logNow(std::make_shared<logStore>())), "");
}

// The rows grown line by line are the rows of the whole text laid out at once, through long
// words, blank lines and a width or font that changes on the way.
TEST(LogText, RowsGrownLineByLineMatchTheWholeLayout) {
  const advanceFunc advance = [](char32_t c) { return c < 0x80 ? 7.0f : 9.0f; };
  const std::vector<std::string> lines = {
      "Lade Messziele vom Portal …",
      "",
      "Ziel: zel-01.example.test  TCP 5201  verbunden in 3 ms, 95 Mbit/s und noch viel mehr Text",
      "Einwortohneleerzeichendasbreiteristalsdiezeileundumbrechenmussweilesnichtpasst",
      "",
      "",
      "„Grüße“ — Ende",
  };
  struct step {
    float Width;
    unsigned long long Key;
  } const steps[] = {{200, 1}, {200, 1}, {200, 1}, {120, 1}, {120, 1}, {120, 2}, {-1, 2}};
  LogArea area;
  logStore log;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    appendLogLine(log, lines[i]);
    const auto& rows = logRowsAt(log.Text, area, steps[i].Width, steps[i].Key, advance);
    EXPECT_EQ(rows, wrapText(log.Text, steps[i].Width, advance));
  }
  // Nothing new: the same rows again.
  EXPECT_EQ(logRowsAt(log.Text, area, -1, 2, advance), wrapText(log.Text, -1, advance));
}

}  // namespace
}  // namespace zel
