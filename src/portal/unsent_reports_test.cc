/*
 * Checks how unsent reports are named, written and pruned, using real files in a temporary folder.
 * Naming and writing both take the fixed instant kAt, so expected file names can be spelled out in
 * full. The pruning test grows one folder step by step: what a call removes depends on the files
 * left by the calls before it, so its steps cannot be reordered.
 */
#include "portal/unsent_reports.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/support.h"

namespace zel {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// 2026-12-16 14:25:01 UTC.
const system_clock::time_point kAt = system_clock::time_point(seconds(1797431101));

// Lists every entry, foreign files included, so a full folder in the pruning test counts 20
// reports plus 2 foreign files.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  auto list = listDir(dir);
  for (const DirEntry& e : list.value) names.push_back(e.name);
  return names;
}

TEST(UnsentReports, NamesHoldTheUTCTime) {
  EXPECT_EQ(unsentReportName(kAt, 1), "bericht-20261216T142501Z.json");
  // Fractions of a second are cut off, not rounded: 01.999 s still gives "01Z".
  EXPECT_EQ(unsentReportName(kAt + std::chrono::milliseconds(999), 1), "bericht-20261216T142501Z.json");
  EXPECT_EQ(unsentReportName(kAt, 2), "bericht-20261216T142501Z-2.json");
  EXPECT_EQ(unsentReportName(system_clock::time_point(seconds(0)), 12), "bericht-19700101T000000Z-12.json");
  struct Row {
    const char* name;
    bool ours;
  } rows[] = {
      {"bericht-20261216T142501Z.json", true},  {"bericht-20261216T142501Z-2.json", true},
      {"bericht-20261216T142501Z-1000.json", true}, {"bericht-20261216T142501Z-02.json", false},
      {"bericht-20261216T142501Z-.json", false}, {"bericht-20261216T142501.json", false},
      {"bericht-2026121xT142501Z.json", false},  {"bericht-20261216T142501Z.json.bak", false},
      {"Bericht-20261216T142501Z.json", false},  {"notiz.txt", false},
      {"bericht-20261216T142501Z-10000.json", false},
  };
  // A match makes a file eligible for removal, so near misses must be refused: "-02" has a padded
  // number, and "-10000" has five digits where "-1000" still passes.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(isUnsentReportName(r.name), r.ours);
  }
}

TEST(UnsentReports, SameSecondNeverOverwrites) {
  test::TempDir tmp;
  // Neither "a" nor "unsent" exists yet, so the first call has to create both levels.
  const std::string dir = joinPath({tmp.path, "a", "unsent"});
  Result<std::string> one = keepUnsentReport(dir, "eins", kAt);
  // The first name is taken by now, so this call must move on to "-2".
  Result<std::string> two = keepUnsentReport(dir, "zwei", kAt);
  ASSERT_TRUE(one.ok()) << one.err.text;
  ASSERT_TRUE(two.ok()) << two.err.text;
  EXPECT_EQ(one.value, joinPath({dir, "bericht-20261216T142501Z.json"}));
  EXPECT_EQ(two.value, joinPath({dir, "bericht-20261216T142501Z-2.json"}));
  EXPECT_EQ(readFile(one.value).value, "eins");
  EXPECT_EQ(readFile(two.value).value, "zwei");
}

// The 21st report removes the oldest one; same-second reports count in their order, and
// files the program did not name are left alone.
TEST(UnsentReports, KeepsTheNewestTwenty) {
  test::TempDir tmp;
  const std::string dir = joinPath({tmp.path, "unsent"});
  ASSERT_FALSE(makeDirs(dir, 0700));
  ASSERT_FALSE(writeFile(joinPath({dir, "notiz.txt"}), "eigene Datei", 0600));
  // Shares prefix and extension with real reports but has no time stamp, so pruning must pass it
  // by.
  ASSERT_FALSE(writeFile(joinPath({dir, "bericht-alt.json"}), "eigene Datei", 0600));
  std::vector<std::string> kept;
  kept.push_back(keepUnsentReport(dir, "0", kAt).value);
  // '-' (0x2D) sorts before '.' (0x2E), so a plain string sort would take this file for the
  // oldest.
  kept.push_back(keepUnsentReport(dir, "1", kAt).value);  // "-2": newer, though it sorts first
  // Adds 18 reports one second apart, which makes exactly 20: nothing may be removed yet.
  for (int i = 2; i < 20; ++i) kept.push_back(keepUnsentReport(dir, std::to_string(i), kAt + seconds(i)).value);
  EXPECT_EQ(namesIn(dir).size(), 22u);

  Result<std::string> next = keepUnsentReport(dir, "20", kAt + seconds(60));
  ASSERT_TRUE(next.ok()) << next.err.text;
  EXPECT_FALSE(pathExists(kept[0]));
  EXPECT_TRUE(pathExists(kept[1]));
  EXPECT_EQ(namesIn(dir).size(), 22u);
  Result<std::string> after = keepUnsentReport(dir, "21", kAt + seconds(61));
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(pathExists(kept[1]));
  EXPECT_TRUE(pathExists(kept[2]));
  EXPECT_TRUE(pathExists(joinPath({dir, "notiz.txt"})));
  EXPECT_TRUE(pathExists(joinPath({dir, "bericht-alt.json"})));

  // A clock set back: the new report is the oldest by name, yet it stays.
  Result<std::string> early = keepUnsentReport(dir, "früh", kAt - seconds(3600));
  ASSERT_TRUE(early.ok());
  EXPECT_TRUE(pathExists(early.value));
  // The new file is spared, so the limit is kept by removing the next oldest, the one from kAt + 2
  // s.
  EXPECT_FALSE(pathExists(kept[2]));
  EXPECT_EQ(namesIn(dir).size(), 22u);
}

TEST(UnsentReports, LogLines) {
  EXPECT_EQ(unsentReportLine(ok(std::string("/home/u/.cache/x/unsent/bericht-20261216T142501Z.json"))),
            "Bericht gespeichert: /home/u/.cache/x/unsent/bericht-20261216T142501Z.json");
  // The line break in the error becomes a space, which keeps the message on one log line.
  EXPECT_EQ(unsentReportLine(fail<std::string>("open /x: permission denied\nmehr")),
            "Bericht nicht gespeichert: open /x: permission denied mehr");
}

}  // namespace
}  // namespace zel
