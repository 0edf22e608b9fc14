/*
 * Checks the path from a tool's text to a finished traceResult: firstRTT picks one time out of a
 * line, parseTraceHops turns lines into hops, the argument builders make the command, and
 * runTraceroute joins these around a child process. The parsing tests work on literal or recorded
 * text. Most run tests put a FakeTool in place of the program, so that object is created before
 * the run and stays alive while its args() or ran() is read. The loopback test near the end uses
 * the machine's own traceroute instead.
 */
#include "probes/traceroute.h"

#include <gtest/gtest.h>

#include "support/support.h"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "base/text.h"
#include "probes/tool_args.h"
#include "support/fake_tool.h"
#include "support/lang_samples.h"

namespace zel {
namespace {

using test::FakeTool;
using test::FakeToolOptions;

TEST(FirstRTT, Values) {
  struct Case {
    const char* text;
    // No value means that no time was found, which must stay distinct from a measured 0.0.
    std::optional<double> want;
  } cases[] = {
      {"<1 ms    <1 ms    <1 ms  192.168.1.1", 1.0},
      {"< 1 ms", 1.0},
      {"*  0,5 ms  10.0.0.1", 0.5},
      {"0 ms", 0.0},
      {"*       15 ms    14 ms  10.1.1.1", 15.0},
      {"10.0.0.1  12.345 MS", 12.345},
      {"12ms", 12.0},
      // The first number that stands on its own with a unit word, wherever it starts.
      {"12.5.3 ms  7 ms", 7.0},
      {"<1ms! 2 ms", 2.0},
      {"host\n 4 ms", 4.0},
      {"*        *        *     Request timed out.", std::nullopt},
      {"10.0.0.1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The comparison is exact: 12.345 has to be parsed to the same double as the literal.
    EXPECT_EQ(firstRTT(c.text), c.want);
  }
}

// Reply times with the unit word of any language; the digits of addresses and host names are
// never times.
TEST(FirstRTT, AnyUnitWord) {
  // "10g" and "3b00" put letters straight after digits, just as "12ms" does, yet they must not be
  // read as a number with a unit. A pattern loosened to accept every letter after a digit fails on
  // the samples that expect no value.
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"<1 мс    <1 мс    <1 мс  192.168.1.1", 1.0},
      {"3 毫秒    2 毫秒  10.0.0.1", 3.0},
      {"*  *  61 ms 10g.fra-1-6k.routers.chtix.eu [91.121.131.57]", 61.0},
      {"10g.fra-1-6k.routers.chtix.eu [91.121.131.57]", std::nullopt},
      {"41.red-193-152-57.static.ccgg.telefonica.net [193.152.57.41]", std::nullopt},
      {"5x19x0x126.static-business.spb.ertelecom.ru [5.19.0.126]", std::nullopt},
      {"2400:2411:3b00:2800::1", std::nullopt},
      {"*        *        *     Превышен интервал ожидания для запроса.", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(firstRTT(c.text), c.want);
  }
}

struct HopCase {
  const char* name;
  const char* text;
  // An empty list states that no line of the text may be taken for a hop.
  std::vector<traceHop> want;
};

// The size is asserted first because the loop uses got's index on want. A failed ASSERT leaves
// only this helper, so the calling test goes on with its next case.
void expectHops(const std::vector<traceHop>& got, const std::vector<traceHop>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // This is the position in the list, not the hop number: the line numbered 64 in the range case
    // is at index 0.
    SCOPED_TRACE("hop index " + std::to_string(i));
    EXPECT_EQ(got[i].N, want[i].N);
    EXPECT_EQ(got[i].Host, want[i].Host);
    EXPECT_EQ(got[i].RTTMs, want[i].RTTMs);
    EXPECT_EQ(got[i].Timeout, want[i].Timeout);
  }
}

TEST(ParseTraceHops, Lines) {
  // The twenty-digit hop number is larger than a 64-bit integer can hold, so the 1..64 rule has to
  // survive a number that cannot be converted, and the lines after it must still be read.
  const HopCase cases[] = {
      {"windows hop below 1 ms", "  1    <1 ms    <1 ms    <1 ms  192.168.1.1", {{1, "192.168.1.1", 1.0, false}}},
      {"german timeout", "  2     *        *        *     Zeitüberschreitung der Anforderung.",
       {{2, "", std::nullopt, true}}},
      {"english timeout", "  2     *        *        *     Request timed out.", {{2, "", std::nullopt, true}}},
      {"one asterisk with an address is no timeout", "  4     *       15 ms    14 ms  10.1.1.1",
       {{4, "10.1.1.1", 15.0, false}}},
      {"a timeout phrase marks the hop even with an address and a time",
       "  5  10.0.0.5  3 ms  Zeitüberschreitung", {{5, "10.0.0.5", 3.0, true}}},
      {"code-page umlaut dropped: the asterisks still mark it", "  2     *        *        *     Zeitberschreitung",
       {{2, "", std::nullopt, true}}},
      {"linux hop", " 1  127.0.0.1  0.062 ms  0.002 ms  0.002 ms", {{1, "127.0.0.1", 0.062, false}}},
      {"linux silent hop", " 7  * * *", {{7, "", std::nullopt, true}}},
      {"ipv6 hop", " 3  fe80::1  0,5 ms", {{3, "fe80::1", 0.5, false}}},
      {"zero time is kept", "  1     0 ms     0 ms     0 ms  10.0.0.1", {{1, "10.0.0.1", 0.0, false}}},
      {"carriage return goes with the trimming", "  1    <1 ms  10.0.0.1\r\n  2  10.0.0.2  2 ms\r\n",
       {{1, "10.0.0.1", 1.0, false}, {2, "10.0.0.2", 2.0, false}}},
      {"header and trailer lines are no hops",
       "Routenverfolgung zu 10.1.1.1 über maximal 20 Hops\n\nAblaufverfolgung beendet.\n"
       "traceroute to 10.1.1.1 (10.1.1.1), 20 hops max, 60 byte packets\nTrace complete.",
       {}},
      {"numbers outside 1..64 are skipped",
       "0 10.0.0.0 1 ms\n65 10.0.0.65 1 ms\n99999999999999999999 10.0.0.9 1 ms\n64 10.0.0.64 1 ms",
       {{64, "10.0.0.64", 1.0, false}}},
      {"duplicate and decreasing numbers keep their order", "3 10.0.0.3\n1 10.0.0.1\n1 10.0.0.1",
       {{3, "10.0.0.3", std::nullopt, false}, {1, "10.0.0.1", std::nullopt, false}, {1, "10.0.0.1", std::nullopt, false}}},
  };
  for (const HopCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectHops(parseTraceHops(c.text), c.want);
  }
}

// Recorded tracert outputs of Windows PCs in other display languages, converted from their
// code page here (under Wine the Windows decoder reads the same bytes).
TEST(ParseTraceHops, RecordedOtherLanguages) {
  for (const test::LangSet& set : test::langSets()) {
    for (const test::LangTrace& c : set.traces) {
      SCOPED_TRACE(std::string(set.language) + " " + c.file);
      // The sample is read as raw bytes and converted with the charset of its language set before
      // the parser sees it.
      std::string text = test::fromCharset(test::slurp(test::langSample(c.file)), set.charset);
      // Checks the conversion on its own, so that a wrong charset shows up here and not as a
      // puzzling hop difference. This ASSERT and the next one stand in the test body, so a failure
      // also ends the test for the remaining samples.
      ASSERT_TRUE(startsWith(trim(text), c.rawStart));
      std::vector<traceHop> hops = parseTraceHops(text);
      ASSERT_EQ(hops.size(), c.hops);
      // The total is compared for the whole recording, the details only for the hops listed in
      // check.
      for (const traceHop& want : c.check) {
        SCOPED_TRACE("hop " + std::to_string(want.N));
        // Hop N is expected at index N - 1, so a checked recording must number its hops from 1
        // without gaps up to that hop. at() throws on a bad index instead of reading past the end.
        const traceHop& got = hops.at(static_cast<size_t>(want.N - 1));
        EXPECT_EQ(got.N, want.N);
        EXPECT_EQ(got.Host, want.Host);
        EXPECT_EQ(got.RTTMs, want.RTTMs);
        EXPECT_EQ(got.Timeout, want.Timeout);
      }
    }
  }
}

// Only the first builder returns a Result, so it alone needs the ok() check before its value is
// used.
TEST(TracerouteArgs, CommandLines) {
  Result<ToolCommand> a = tracerouteArgs("10.1.1.1");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value.program, "traceroute");
  // traceroute takes the wait in seconds, tracert in milliseconds: 0.8 here and 800 below are the
  // same limit. Both commands stop at 20 hops and turn off name lookup, with -n and -d.
  EXPECT_EQ(a.value.args, (std::vector<std::string>{"-n", "-m", "20", "-w", "0.8", "10.1.1.1"}));
  ToolCommand w = windowsTracerouteArgs("example.org");
  EXPECT_EQ(w.program, "tracert");
  EXPECT_EQ(w.args, (std::vector<std::string>{"-d", "-h", "20", "-w", "800", "example.org"}));
}

const std::vector<std::string> kLinuxCmd{"traceroute", "-n", "-m", "20", "-w", "0.8", "10.1.1.1"};

TEST(RunTraceroute, WindowsOutputs) {
  const traceHop h1{1, "192.168.1.1", 1.0, false}, h2{2, "", std::nullopt, true},
      h3{3, "10.0.0.1", 8.0, false}, h4{4, "10.1.1.1", 15.0, false};
  struct Case {
    const char* sample;
    std::vector<traceHop> hops;
    const char* rawStart;
  } cases[] = {
      {"tracert_de.txt", {h1, h2, h3, h4}, "Routenverfolgung zu 10.1.1.1 über maximal 20 Hops"},
      {"tracert_en.txt", {h1, h2, h3, h4}, "Tracing route to 10.1.1.1 over a maximum of 20 hops"},
      // CP850 bytes: the umlauts vanish from Raw, the hops stay.
      {"tracert_de_cp850.txt", {h1, h2, {3, "10.1.1.1", 8.0, false}}, "Routenverfolgung zu 10.1.1.1 ber maximal 20 Hops"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    FakeTool fake({.stdoutSample = c.sample});
    traceResult r = runTraceroute("10.1.1.1");
    EXPECT_TRUE(r.OK);
    EXPECT_EQ(r.Error, "");
    // Cmd is optional and is dereferenced on the next line, hence ASSERT and not EXPECT.
    ASSERT_TRUE(r.Cmd);
    EXPECT_EQ(*r.Cmd, kLinuxCmd);
    EXPECT_EQ(fake.args(), std::vector<std::string>(kLinuxCmd.begin() + 1, kLinuxCmd.end()));
    EXPECT_TRUE(startsWith(r.Raw, c.rawStart)) << r.Raw;
    EXPECT_EQ(r.Raw, trim(r.Raw));
    expectHops(r.Hops, c.hops);
  }
}

// In these cases text decides about OK, not the exit code: a message with exit code 2 passes,
// while blank output with exit code 0 fails. A timeout fails the run only if nothing was printed;
// after two hops it is a success with a note in Error.
TEST(RunTraceroute, Outcomes) {
  // Lives until the end of the test because the tool of two cases reads blank.txt from it.
  test::TempDir tmp;
  const std::string blank = tmp.file("blank.txt");
  // The temporary stream is closed at the end of this statement, so the content is in the file
  // before a tool opens it.
  std::ofstream(blank) << "  \n\n";
  const std::string unknownHost = trim(test::slurp(test::fakeToolSample("traceroute_unknown_host.txt")));
  struct Case {
    const char* name;
    FakeToolOptions tool;
    bool ok;
    std::string error;
    std::string raw;  // "*" = not checked
    size_t hops;
  } cases[] = {
      {"only an error on stderr, exit 2: the message stands in Raw",
       {.stderrSample = "traceroute_unknown_host.txt", .exitCode = 2}, true, "", unknownHost, 0},
      {"blank stdout and an stderr message: the message alone",
       {.stdoutSample = blank, .stderrSample = "traceroute_unknown_host.txt"}, true, "", unknownHost, 0},
      {"hops on stdout, message on stderr: joined by a line feed",
       {.stdoutSample = "traceroute_partial.txt", .stderrSample = "traceroute_unknown_host.txt"}, true, "",
       test::slurp(test::fakeToolSample("traceroute_partial.txt")) + "\n" + unknownHost, 2},
      {"hangs silently", {.hang = true}, false, "Timeout", "", 0},
      {"hangs after two hops", {.stdoutSample = "traceroute_partial.txt", .hang = true}, true,
       "Timeout (unvollständig)", "*", 2},
      {"silent failure: the runner's text", {.exitCode = 3}, false, "exit status 3", "", 0},
      {"silent success", {.stdoutSample = blank}, false, "keine Hop-Zeilen", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTool fake(c.tool);
    // The deadline ends the hanging cases; it leaves the stand-in time to print what it prints
    // first, also on a loaded machine.
    traceResult r = runTracerouteWith("10.1.1.1", std::chrono::milliseconds(3000));
    EXPECT_EQ(r.OK, c.ok);
    EXPECT_EQ(r.Error, c.error);
    if (c.raw != "*") {
      EXPECT_EQ(r.Raw, c.raw);
    }
    EXPECT_EQ(r.Hops.size(), c.hops);
    // The command is recorded for timeouts and failures too, since it was started in each of these
    // cases.
    ASSERT_TRUE(r.Cmd);
    EXPECT_EQ(*r.Cmd, kLinuxCmd);
  }
}

// Output is cut at 24576 bytes. The filler runs to at least 24600 bytes before the second hop is
// added, so a parser working on the uncut text would find two hops instead of one.
TEST(RunTraceroute, LongOutputIsCutBeforeParsing) {
  test::TempDir tmp;
  // Starts without a blank, unlike the second hop line: Raw is trimmed, and a leading blank would
  // shift it against the text.substr comparison below.
  std::string text = "1  10.0.0.1  1 ms\n";
  while (text.size() < 24600) text += "filler line without a hop number\n";
  text += " 2  10.0.0.2  2 ms\n";  // beyond the cut
  while (text.size() < 30000) text += "x";
  std::ofstream(tmp.file("long.txt")) << text;
  FakeTool fake({.stdoutSample = tmp.file("long.txt")});
  traceResult r = runTraceroute("10.1.1.1");
  EXPECT_TRUE(r.OK);
  // The 3 is the length of the ellipsis in UTF-8 bytes, which comes on top of the limit.
  EXPECT_EQ(r.Raw.size(), 24576u + 3);
  EXPECT_TRUE(r.Raw == text.substr(0, 24576) + "…");  // not printed: 24 KiB
  ASSERT_EQ(r.Hops.size(), 1u);
  EXPECT_EQ(r.Hops[0].Host, "10.0.0.1");
}

// The host is checked before a process is started. A value such as "-n" would otherwise reach
// traceroute as an option, and blanks, semicolons and backquotes are refused as well.
TEST(RunTraceroute, UnsafeHostStartsNothing) {
  for (std::string host : {std::string(), std::string("   "), std::string("-n"), std::string(256, 'a'),
                           std::string("a b"), std::string("a;b"), std::string("a`id`")}) {
    SCOPED_TRACE("host '" + host + "'");
    FakeTool fake({.stdoutSample = "tracert_de.txt"});
    traceResult r = runTraceroute(host);
    EXPECT_FALSE(r.OK);
    EXPECT_EQ(r.Error, "ungültiger Host");
    // An absent Cmd marks a run refused before any command was made. A tool that is not found
    // still leaves its command in the record, as MissingTool shows.
    EXPECT_FALSE(r.Cmd);
    EXPECT_TRUE(r.Hops.empty());
    EXPECT_EQ(r.Raw, "");
    EXPECT_FALSE(fake.ran());
  }
  FakeTool fake({.stdoutSample = "tracert_de.txt"});
  EXPECT_TRUE(runTraceroute(std::string(255, 'a')).OK);
  EXPECT_TRUE(fake.ran());
}

// The command is built before the program is looked up, so Cmd is set although nothing could be
// started.
TEST(RunTraceroute, MissingTool) {
  test::NoToolsOnPath none;
  traceResult r = runTraceroute("127.0.0.1");
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Error, "exec: \"traceroute\": executable file not found in $PATH");
  ASSERT_TRUE(r.Cmd);
  EXPECT_EQ(r.Cmd->front(), "traceroute");
}

// The machine's own traceroute against loopback: one hop, the address itself. The IPv6-like
// pattern needs a word boundary before its first character, so "::1" (which starts with a
// colon) is not found and that hop carries no host.
TEST(RunTraceroute, RealLoopback) {
  std::vector<std::string> hosts{"127.0.0.1"};
  if (test::haveIPv6Loopback()) hosts.push_back("::1");
  else std::cout << "[ SKIPPED  ] ::1 (no IPv6 loopback on this machine)\n";
  for (const std::string& host : hosts) {
    SCOPED_TRACE(host);
    traceResult r = runTraceroute(host);
    EXPECT_TRUE(r.OK) << r.Error;
    EXPECT_EQ(r.Error, "");
    ASSERT_EQ(r.Hops.size(), 1u) << r.Raw;
    EXPECT_EQ(r.Hops[0].N, 1);
    EXPECT_EQ(r.Hops[0].Host, host == "::1" ? "" : host);
    EXPECT_TRUE(r.Hops[0].RTTMs);
    EXPECT_FALSE(r.Hops[0].Timeout);
    EXPECT_TRUE(startsWith(r.Raw, "traceroute to " + host)) << r.Raw;
  }
}

}  // namespace
}  // namespace zel
