/*
 * Pins the level and the text that records turn into, from one column's verdict up to the printed
 * table. Small builders make records that set only the fields a case needs, the summarize
 * functions reduce them to cells, and checkCells compares these with the expected pairs. The later
 * tests go through summarizeTarget, where the named tests switch columns on, and
 * formatSummaryTable, where labels are cut by bytes but padded by characters. The tests share no
 * state, so their order does not matter.
 */
#include "report/summary.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/text.h"

namespace zel {
namespace {

// got is computed while the case list is being built, before checkCells starts, so the trace with
// the name covers the comparison but not the summarize call itself.
struct CellCase {
  const char* name;
  summaryCell got;
  int level;
  std::string text;
};

void checkCells(const std::vector<CellCase>& cases) {
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got.Level, c.level);
    EXPECT_EQ(c.got.Text, c.text);
  }
}

pingResult ping(bool ok) { return pingResult{.OK = ok}; }
tcpResult tcp(bool ok) { return tcpResult{.OK = ok}; }
// The initializers must follow the order in which httpResult declares its fields, which is not the
// order of the parameters.
httpResult http(bool tls, bool ok, int64_t status) { return httpResult{.OK = ok, .Status = status, .TLS = tls}; }
testResult rate(summary s) { return testResult{.OK = true, .Summary = s}; }

// A mix of results gives level 2 whatever the ratio: two good pings of three are 1 failed and 2
// succeeded, hence "teil". The detail text, such as "3/3" or a status, shows only at level 1.
TEST(Summarize, CountingColumns) {
  checkCells({
      {"ping none", summarizePing({}), 0, "—"},
      {"ping all ok", summarizePing({ping(true), ping(true)}), 1, "OK"},
      {"ping one failing", summarizePing({ping(true), ping(false), ping(true)}), 2, "teil"},
      {"ping all failing", summarizePing({ping(false), ping(false)}), 3, "fehl"},
      {"tcp none", summarizeTCP({}), 0, "—"},
      {"tcp three open", summarizeTCP({tcp(true), tcp(true), tcp(true)}), 1, "3/3"},
      {"tcp one closed", summarizeTCP({tcp(true), tcp(false), tcp(true)}), 2, "teil"},
      {"tcp all closed", summarizeTCP({tcp(false)}), 3, "fehl"},
      {"http first status wins", summarizeHTTP({http(false, true, 301), http(false, true, 200)}, false), 1, "301"},
      {"http failing record skipped for detail",
       summarizeHTTP({http(false, false, 500), http(false, true, 0), http(false, true, 204)}, false), 2, "teil"},
      {"https column ignores plain records", summarizeHTTP({http(false, true, 200)}, true), 0, "—"},
      {"https without status names the column", summarizeHTTP({http(true, true, 0)}, true), 1, "HTTPS"},
      {"http without status names the column", summarizeHTTP({http(false, true, 0)}, false), 1, "HTTP"},
      {"https status after statusless ok", summarizeHTTP({http(true, true, 0), http(true, true, 403)}, true), 1,
       "403"},
      {"https all failed", summarizeHTTP({http(true, false, 0), http(false, true, 200)}, true), 3, "fehl"},
  });
}

TEST(Summarize, DNSAndIperf) {
  dnsResult good{.OK = true, .SameAnswers = true};
  dnsResult differ{.OK = true, .SameAnswers = false};
  dnsResult missingPrivate{.OK = true, .SameAnswers = true, .MissingPrivate = true};
  dnsResult missingPublic{.OK = true, .SameAnswers = true, .MissingPublic = true};
  // SameAnswers is true here to show that OK is judged first: a failed lookup stays at level 3
  // whatever its other fields say.
  dnsResult failed{.OK = false, .SameAnswers = true};
  testResult upFailed{.OK = false, .Error = "x"};
  testResult noSummary{.OK = true};
  // The two sides differ so that the cell tells which one was read: 94.37 received gives "94" for
  // a download, 95.1 sent gives "95" for an upload.
  testResult both = rate({.SendMbps = 95.1, .RecvMbps = 94.37});
  testResult recvOnly = rate({.RecvMbps = 3.33});
  testResult sendOnly = rate({.SendMbps = 0.734});
  // Without either Mbps figure the rate is derived: 5.26e6 / 1000000 = 5.26, shown as "5.3".
  testResult bitsOnly = rate({.BitsPerS = 5.26e6});
  testResult noRate = rate({.Seconds = 10, .Retrans = 0});
  checkCells({
      {"dns not tested", summarizeDNS(&good, false), 0, "—"},
      {"dns absent", summarizeDNS(nullptr, true), 0, "—"},
      {"dns ok", summarizeDNS(&good, true), 1, "OK"},
      {"dns answers differ", summarizeDNS(&differ, true), 2, "teil"},
      {"dns missing private", summarizeDNS(&missingPrivate, true), 2, "teil"},
      {"dns missing public", summarizeDNS(&missingPublic, true), 2, "teil"},
      {"dns failed", summarizeDNS(&failed, true), 3, "fehl"},
      {"iperf absent", summarizeIperf(nullptr, false), 0, "—"},
      {"upload failed", summarizeIperf(&upFailed, false), 3, "fehl"},
      {"no summary", summarizeIperf(&noSummary, true), 1, "OK"},
      {"summary without rate", summarizeIperf(&noRate, true), 1, "OK"},
      {"download takes recv", summarizeIperf(&both, true), 1, "94"},
      {"upload takes send", summarizeIperf(&both, false), 1, "95"},
      {"upload falls back to recv", summarizeIperf(&recvOnly, false), 1, "3.3"},
      {"download falls back to send", summarizeIperf(&sendOnly, true), 1, "0.73"},
      {"bits per second", summarizeIperf(&bitsOnly, true), 1, "5.3"},
  });
}

TEST(FmtMbps, PrecisionFallsWithSize) {
  const double inf = std::numeric_limits<double>::infinity();
  // The cases sit on both sides of the limits: 20.0001 is above 20 and loses its decimals, 20 is
  // not and keeps one. Negative numbers fail both comparisons, so they get two decimals whatever
  // their size. 2.25 is exact in binary, and its tie goes to the even digit, "2.2".
  struct {
    double r;
    const char* want;
  } cases[] = {
      {94.37, "94"},  {20.5, "20"},     {20.0001, "20"}, {20, "20.0"},   {5.26, "5.3"},  {1.04, "1.0"},
      {1, "1.00"},    {0.734, "0.73"},  {0, "0.00"},     {-3.456, "-3.46"}, {2.25, "2.2"}, {std::nan(""), "NaN"},
      {inf, "+Inf"},  {-inf, "-Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(fmtMbps(c.r), c.want);
  }
}

TEST(SummarizeTarget, CellsFollowTheNamedTests) {
  serverResult r;
  r.Server = "mess1.example";
  r.DNS = dnsResult{.OK = true, .SameAnswers = true};
  r.Pings = {ping(true)};
  r.HTTP = {http(false, true, 200)};
  r.TCP = {tcp(true), tcp(false)};
  r.Upload = testResult{.OK = false};
  r.Download = rate({.RecvMbps = 94.37});

  // Nothing named: only the probed TCP ports are summarised.
  summaryRow none = summarizeTarget(r);
  // Label is still empty here, so the row takes the server's name.
  EXPECT_EQ(none.Label, "mess1.example");
  checkCells({{"dns", none.DNS, 0, "—"},   {"ping", none.Ping, 0, "—"}, {"http", none.HTTP, 0, "—"},
              {"https", none.HTTPS, 0, "—"}, {"tcp", none.TCP, 2, "teil"}, {"up", none.Up, 0, "—"},
              {"down", none.Down, 0, "—"}});

  r.Label = "Rechenzentrum";
  // "https" alone switches on both web columns, so the plain record shows its 200, and
  // "traceroute" switches on Up and Down. Names are compared with case, so "DNS" matches as little
  // as "bogus" does.
  r.Tests = {"dns", "ping", "https", "traceroute", "DNS", "bogus"};
  summaryRow all = summarizeTarget(r);
  EXPECT_EQ(all.Label, "Rechenzentrum");
  checkCells({{"dns", all.DNS, 1, "OK"},     {"ping", all.Ping, 1, "OK"}, {"http", all.HTTP, 1, "200"},
              {"https", all.HTTPS, 0, "—"},  {"tcp", all.TCP, 2, "teil"}, {"up", all.Up, 3, "fehl"},
              {"down", all.Down, 1, "94"}});

  // Named but without records.
  serverResult empty{.Label = "x", .Tests = {"ping", "tcp", "http", "iperf", "dns"}};
  // A named test without records ends at level 0 like an unnamed one: the lists count 0 failed and
  // 0 succeeded, and the absent optionals arrive as null pointers.
  summaryRow e = summarizeTarget(empty);
  checkCells({{"dns", e.DNS, 0, "—"},   {"ping", e.Ping, 0, "—"}, {"http", e.HTTP, 0, "—"},
              {"https", e.HTTPS, 0, "—"}, {"tcp", e.TCP, 0, "—"},  {"up", e.Up, 0, "—"},
              {"down", e.Down, 0, "—"}});
}

std::vector<std::string> tableLines(const std::string& text) { return split(text, '\n'); }

TEST(FormatSummaryTable, EmptyListGivesEmptyText) { EXPECT_EQ(formatSummaryTable({}), ""); }

TEST(FormatSummaryTable, HeaderRowsAndWidths) {
  serverResult a{.Label = "  Hörsaal Süd  ", .Server = "h.example", .Tests = {"ping", "dns"}};
  a.Pings = {ping(true)};
  a.DNS = dnsResult{.OK = true, .SameAnswers = false};
  serverResult b{.Server = "rz.example", .Tests = {"tcp", "http", "upload"}};
  b.TCP = {tcp(true), tcp(true), tcp(true)};
  b.HTTP = {http(true, true, 0)};
  b.Upload = rate({.SendMbps = 941.7});
  // b names only "upload", yet this rate appears in the Down column, because one flag covers both
  // directions.
  b.Download = rate({.BitsPerS = 5.26e6});

  std::string text = formatSummaryTable({a, b});
  std::vector<std::string> lines = tableLines(text);
  // Title, column heads and two targets make four lines. The assertion must stop the test here,
  // since the lines are indexed below.
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_EQ(lines[0], "Auswertung  (grün=OK  orange=teilweise  rot=fehl)");
  EXPECT_EQ(lines[1], "Ziel                   DNS    Ping   HTTP   HTTPS  TCP    Up      Down   ");
  // 22 for the label, five columns of 1 + 6 and two of 1 + 7 make 22 + 35 + 16 = 73. Bytes can be
  // counted because the heads are ASCII.
  EXPECT_EQ(lines[1].size(), 73u);
  // "ö", "ü" and "—" count as one character each when padding.
  EXPECT_EQ(lines[2], "Hörsaal Süd            teil   OK     —      —      —      —       —      ");
  EXPECT_EQ(codePoints(lines[2]), 73u);
  EXPECT_EQ(lines[3], "rz.example             —      —      —      HTTPS  3/3    942     5.3    ");
  EXPECT_NE(text.back(), '\n');
}

// The limit is 22 bytes, not characters. In "abcdefghijklmnopqrstuü" the ü fills bytes 21 and 22
// counted from 0, so a cut at 22 would split it and moves back to 21. With "stüx" the ü ends just
// before the cut and stays.
TEST(FormatSummaryTable, LabelCut) {
  struct {
    const char* name;
    std::string label;
    std::string shown;
  } cases[] = {
      {"22 bytes whole", "abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuv"},
      {"23 bytes cut", "abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuv…"},
      {"leading spaces trimmed first", "   abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuv"},
      {"22 bytes with ü whole", "abcdefghijklmnopqrstü", "abcdefghijklmnopqrstü"},
      {"cut inside ü backs up", "abcdefghijklmnopqrstuü", "abcdefghijklmnopqrstu…"},
      {"ü ends at byte 22", "abcdefghijklmnopqrstüx", "abcdefghijklmnopqrstü…"},
      {"long label", "Fakultät für Informatik und Mathematik", "Fakultät für Informa…"},
      {"line breaks read as one blank", " Campus\r\n  Nord \n", "Campus Nord"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serverResult r{.Label = c.label};
    std::vector<std::string> lines = tableLines(formatSummaryTable({r}));
    ASSERT_EQ(lines.size(), 3u);
    std::string row = lines[2];
    // No tests are named, so the cells are all dashes and the row's end is the same in each case.
    // It begins with the blank that separates the label field from the first column.
    std::string tail = " —      —      —      —      —      —       —      ";
    // Must hold before the subtraction below, which would wrap around for a row shorter than the
    // tail.
    ASSERT_TRUE(endsWith(row, tail)) << row;
    std::string field = row.substr(0, row.size() - tail.size());
    // A label that fits is padded to 22 characters; a cut one is written whole (23 for ASCII).
    EXPECT_EQ(trim(field), c.shown);
    // The long label needs the maximum too: its 22 bytes hold 20 characters, the ellipsis makes
    // 21, and padding brings it to 22.
    EXPECT_EQ(codePoints(field), std::max<size_t>(22, codePoints(c.shown)));
  }
}

}  // namespace
}  // namespace zel
