#include "probes/ping.h"

#include <gtest/gtest.h>

#include "support/support.h"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/text.h"
#include "probes/tool_args.h"
#include "support/fake_tool.h"
#include "support/lang_samples.h"

namespace zel {
namespace {

using test::FakeTool;
using test::FakeToolOptions;

struct ParseCase {
  const char* name;
  std::string text;
  int64_t sent, recv;
  double loss;
  std::optional<double> avg;
};

TEST(PingParse, CountsTimesAndLoss) {
  const ParseCase cases[] = {
      {"german, three times below 1 ms",
       "Antwort von 10.0.0.1: Bytes=32 Zeit<1ms TTL=64\nAntwort von 10.0.0.1: Bytes=32 Zeit<1ms TTL=64\n"
       "Antwort von 10.0.0.1: Bytes=32 Zeit<1ms TTL=64\n    Pakete: Gesendet = 3, Empfangen = 3, Verloren = 0\n",
       3, 3, 0, 1.0},
      {"german, one lost",
       "Zeit=10ms\nZeitüberschreitung der Anforderung.\nZeit=20ms\nPakete: Gesendet = 3, Empfangen = 2, Verloren = 1\n",
       3, 2, 33.333333333333336, 15.0},
      {"english counts have the word first: reply times are counted",
       "Reply from 10.0.0.1: bytes=32 time=2ms TTL=64\nReply from 10.0.0.1: bytes=32 time=4ms TTL=64\n"
       "    Packets: Sent = 3, Received = 3, Lost = 0 (0% loss),\n",
       3, 2, 100.0 / 3, 3.0},
      {"iputils: the run's total time on the count line is no reply time",
       "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n"
       "64 bytes from 127.0.0.1: icmp_seq=3 ttl=64 time=0.055 ms\n\n"
       "--- 127.0.0.1 ping statistics ---\n"
       "3 packets transmitted, 2 received, 33.3333% packet loss, time 2003ms\n"
       "rtt min/avg/max/mdev = 0.045/0.050/0.055/0.005 ms\n",
       3, 2, 100.0 / 3, 0.05},
      {"iputils, nothing came back",
       "From 10.0.0.2 icmp_seq=1 Destination Host Unreachable\n\n"
       "3 packets transmitted, 0 received, +3 errors, 100% packet loss, time 2042ms\n",
       3, 0, 100, std::nullopt},
      {"decimal comma", "Zeit=1,5ms\nGesendet = 3, Empfangen = 1\n", 3, 1, 100.0 * 2 / 3, 1.5},
      // A count is no echo: only replies with a round-trip time are.
      {"received count without any time", "Gesendet = 3, Empfangen = 3", 3, 0, 100, std::nullopt},
      {"nothing received", "Gesendet = 3, Empfangen = 0\nZeit=1ms", 3, 0, 100, 1.0},
      {"iputils duplicates: the count caps the times",
       "time=1 ms\ntime=1 ms (DUP!)\ntime=1 ms\n2 packets transmitted, 2 received, +1 duplicates", 2, 2, 0, 1.0},
      {"gesendet wins over transmitted", "5 packets transmitted, 5 received\nGesendet = 4\ntime=1 ms time=1 ms time=1 ms time=1 ms time=1 ms", 4,
       5, -25, 1.0},
      {"more replies than requests give a negative loss", "Gesendet = 2, Empfangen = 3\nZeit=1ms Zeit=1ms Zeit=1ms",
       2, 3, -50, 1.0},
      {"no requests sent: no loss", "0 packets transmitted, 0 received", 0, 0, 0, std::nullopt},
      {"count too large to read keeps the default",
       "99999999999999999999 packets transmitted, 1 received\ntime=1 ms", 3, 1, 100.0 * 2 / 3, 1.0},
      {"no output", "", 3, 0, 100, std::nullopt},
      // Every number of the record must be writable as JSON.
      {"times too large to add up: the mean stays finite",
       "time=1" + std::string(308, '0') + " ms\ntime=1" + std::string(308, '0') +
           " ms\n3 packets transmitted, 2 received",
       3, 2, 100.0 / 3, 1e308},
      {"a time beyond the range of numbers is no reply",
       "time=" + std::string(400, '9') + " ms\ntime=1 ms\n3 packets transmitted, 2 received", 3, 1,
       100.0 * 2 / 3, 1.0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    pingResult r;
    parsePingOutput(c.text, &r);
    EXPECT_EQ(r.Sent, c.sent);
    EXPECT_EQ(r.Recv, c.recv);
    EXPECT_DOUBLE_EQ(r.LossPct, c.loss);
    ASSERT_EQ(r.AvgMs.has_value(), c.avg.has_value());
    if (c.avg) {
      EXPECT_DOUBLE_EQ(*r.AvgMs, *c.avg);
    }
  }
}

TEST(PingParse, LossIsComputedMultiplyFirst) {
  pingResult r;
  parsePingOutput("Zeit=1ms\nZeit=1ms\nGesendet = 3, Empfangen = 2", &r);
  EXPECT_EQ(r.LossPct, 33.333333333333336);  // the double nearest to 100/3, bit for bit
}

// Windows replies in other display languages: a time right before "TTL=", or for IPv6 the
// line's one time at its end; statistics lines are never replies.
TEST(PingParse, RepliesInAnyLanguage) {
  const ParseCase cases[] = {
      {"time before TTL with a unit word", "Ответ от 10.0.0.1: число байт=32 время=14мс TTL=117\n", 3, 1, 200.0 / 3, 14.0},
      {"below one, no blank", "来自 10.0.0.1 的回复: 字节=32 时间<1ms TTL=64\n", 3, 1, 200.0 / 3, 1.0},
      {"blanks around the number", "192.168.1.1 からの応答: バイト数=32 時間 < 1ms TTL=255\n", 3, 1, 200.0 / 3, 1.0},
      {"cut unit", "Respuesta desde 10.0.0.1: bytes=32 tiempo<1m TTL=255\n", 3, 1, 200.0 / 3, 1.0},
      {"decimal comma", "Réponse de 10.0.0.1 : octets=32 temps=1,5 ms TTL=64\n", 3, 1, 200.0 / 3, 1.5},
      {"IPv6 reply ends with its time", "Ответ от fd00::1: время=7мс\r\n::1 からの応答: 時間 <1ms\r\n", 3, 2, 100.0 / 3, 4.0},
      {"IPv6 unit word of five letters counts, of six does not",
       "Ответ от fd00::1: время=3 мсекс\nОтвет от fd00::1: время=9 мсекун\n", 3, 1, 200.0 / 3, 3.0},
      {"statistics line of an IPv6 run is no reply",
       "2001:db8::1 の ping 統計:\n    最小 = 19ms、最大 = 19ms、平均 = 19ms\n", 3, 0, 100, std::nullopt},
      {"unreachable, timeout and TTL expiry are no replies",
       "Ответ от 10.0.0.1: Заданный узел недоступен.\n要求がタイムアウトしました。\n"
       "Réponse de 10.0.0.1 : TTL expiré lors du transit.\n",
       3, 0, 100, std::nullopt},
      {"iputils line without a time (lower-case ttl) is no reply", "64 bytes from ::1: icmp_seq=1 ttl=64\n", 3, 0, 100,
       std::nullopt},
      {"sent count read from the statistics line's structure",
       "    Paquets : envoyés = 4, reçus = 4, perdus = 0 (perte 0%),\n", 4, 0, 100, std::nullopt},
      {"a reply line is no statistics line (32 = 1 + 31)",
       "Réponse de 10.0.0.1 : octets=32 temps=1 ms TTL=31\n", 3, 1, 200.0 / 3, 1.0},
      {"statistics whose counts do not add up are not read", "Пакетов: отправлено = 4, получено = 3, потеряно = 0\n", 3, 0,
       100, std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    pingResult r;
    parsePingOutput(c.text, &r);
    EXPECT_EQ(r.Sent, c.sent);
    EXPECT_EQ(r.Recv, c.recv);
    EXPECT_DOUBLE_EQ(r.LossPct, c.loss);
    ASSERT_EQ(r.AvgMs.has_value(), c.avg.has_value());
    if (c.avg) {
      EXPECT_DOUBLE_EQ(*r.AvgMs, *c.avg);
    }
  }
}

// Recorded outputs of Windows PCs in other display languages, converted from their code page
// here (under Wine the Windows decoder reads the same bytes, tests/windows/lang_test.cc).
TEST(PingParse, RecordedOtherLanguages) {
  for (const test::LangSet& set : test::langSets()) {
    for (const test::LangPing& c : set.pings) {
      SCOPED_TRACE(std::string(set.language) + " " + c.file);
      std::string text = test::fromCharset(test::slurp(test::langSample(c.file)), set.charset);
      ASSERT_FALSE(text.empty());
      pingResult r;
      parsePingOutput(text, &r);
      EXPECT_EQ(r.Sent, c.sent);
      EXPECT_EQ(r.Recv, c.recv);
      EXPECT_DOUBLE_EQ(r.LossPct, c.loss);
      ASSERT_EQ(r.AvgMs.has_value(), c.avg.has_value());
      if (c.avg) {
        EXPECT_DOUBLE_EQ(*r.AvgMs, *c.avg);
      }
    }
  }
}

TEST(PingArgs, CommandLines) {
  EXPECT_EQ(pingArgs("10.0.0.1").program, "ping");
  EXPECT_EQ(pingArgs("10.0.0.1").args, (std::vector<std::string>{"-c", "3", "-W", "2", "10.0.0.1"}));
  ToolCommand w = windowsPingArgs("2001:db8::1");
  EXPECT_EQ(w.program, "ping");
  EXPECT_EQ(w.args, (std::vector<std::string>{"-n", "3", "-w", "2000", "2001:db8::1"}));
}

// Windows output replayed by a stand-in ping first on PATH.
TEST(RunPing, WindowsOutputs) {
  struct Case {
    const char* sample;
    int64_t sent, recv;
    double avg;
  } cases[] = {
      {"ping_de_ok.txt", 3, 3, 1.0},
      {"ping_de_partial.txt", 3, 2, 15.0},
      {"ping_en_ok.txt", 3, 3, 4.0 / 3},
      // CP850 umlauts are dropped; the counts are ASCII and still read.
      {"ping_de_cp850.txt", 3, 2, 1.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    FakeTool fake({.stdoutSample = c.sample});
    pingResult r = runPing("192.168.1.1", "private", "system");
    EXPECT_TRUE(r.OK);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.IP, "192.168.1.1");
    EXPECT_EQ(r.Scope, "private");
    EXPECT_EQ(r.Via, "system");
    EXPECT_EQ(r.Sent, c.sent);
    EXPECT_EQ(r.Recv, c.recv);
    ASSERT_TRUE(r.AvgMs);
    EXPECT_DOUBLE_EQ(*r.AvgMs, c.avg);
    std::vector<std::string> want{"ping", "-c", "3", "-W", "2", "192.168.1.1"};
    ASSERT_TRUE(r.Cmd);
    EXPECT_EQ(*r.Cmd, want);
    EXPECT_EQ(fake.args(), std::vector<std::string>(want.begin() + 1, want.end()));
  }
}

// A router's "host unreachable" answer is a reply without a round-trip time: it is no echo,
// whichever wording the tool uses and whatever its summary counts.
TEST(RunPing, UnreachableRepliesAreNoEchoes) {
  struct Case {
    const char* sample;
    bool ok;
    int64_t recv;
    double loss;
    std::optional<double> avg;
  } cases[] = {
      {"ping_de_unreachable.txt", false, 0, 100, std::nullopt},
      {"ping_en_unreachable.txt", false, 0, 100, std::nullopt},
      {"ping_linux_unreachable.txt", false, 0, 100, std::nullopt},
      {"ping_de_mixed.txt", true, 2, 100.0 / 3, 5.0},
      {"ping_en_mixed.txt", true, 2, 100.0 / 3, 5.0},
      {"ping_linux_mixed.txt", true, 2, 100.0 / 3, 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    FakeTool fake({.stdoutSample = c.sample});
    pingResult r = runPing("10.1.2.3", "private", "system");
    EXPECT_EQ(r.OK, c.ok);
    EXPECT_EQ(r.Error, c.ok ? "" : "kein Echo");
    EXPECT_EQ(r.Sent, 3);
    EXPECT_EQ(r.Recv, c.recv);
    EXPECT_DOUBLE_EQ(r.LossPct, c.loss);
    ASSERT_EQ(r.AvgMs.has_value(), c.avg.has_value());
    if (c.avg) {
      EXPECT_DOUBLE_EQ(*r.AvgMs, *c.avg);
    }
  }
}

TEST(RunPing, FailureOutcomes) {
  const std::string timeoutText = dropInvalidUTF8(test::slurp(test::fakeToolSample("ping_de_timeout.txt")));
  struct Case {
    const char* name;
    FakeToolOptions tool;
    std::string error;
    int64_t recv;
  } cases[] = {
      {"all requests lost, tool exits 1: its output, cut", {.stdoutSample = "ping_de_timeout.txt", .exitCode = 1},
       cutEllipsis(trim(timeoutText), 180), 0},
      {"all requests lost, tool exits 0", {.stdoutSample = "ping_de_timeout.txt"}, "kein Echo", 0},
      {"silent failure: the runner's description", {.exitCode = 2}, "exit status 2", 0},
      {"hangs without output", {.hang = true}, "Timeout", 0},
      {"replies before the hang count", {.stdoutSample = "ping_de_partial.txt", .hang = true}, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTool fake(c.tool);
    // The deadline ends the hanging cases; it leaves the stand-in time to print what it prints
    // first, also on a loaded machine.
    pingResult r = runPingWith("10.9.9.9", "private", "", std::chrono::milliseconds(3000));
    EXPECT_EQ(r.Error, c.error);
    EXPECT_EQ(r.OK, c.error.empty());
    EXPECT_EQ(r.Recv, c.recv);
    EXPECT_TRUE(r.Cmd);
  }
  // The cut keeps 180 bytes and adds the ellipsis (the output is longer than that).
  ASSERT_GT(trim(timeoutText).size(), 180u);
}

TEST(RunPing, MissingTool) {
  test::NoToolsOnPath none;
  pingResult r = runPing("127.0.0.1", "private", "system");
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Error, "exec: \"ping\": executable file not found in $PATH");
  EXPECT_TRUE(r.Cmd);
}

TEST(RunPing, UnsafeAddressStartsNothing) {
  for (const char* ip : {"", "1.2. 3.4", "-c", "10.0.0.1;reboot", "a|b"}) {
    SCOPED_TRACE(ip);
    FakeTool fake({.stdoutSample = "ping_de_ok.txt"});
    pingResult r = runPing(ip, "unknown", "system");
    EXPECT_FALSE(r.OK);
    EXPECT_EQ(r.Error, "ungültige IP");
    EXPECT_EQ(r.Sent, 3);
    EXPECT_EQ(r.Recv, 0);
    EXPECT_EQ(r.LossPct, 0);
    EXPECT_FALSE(r.AvgMs);
    EXPECT_FALSE(r.Cmd);
    EXPECT_FALSE(fake.ran());
  }
}

// The machine's own ping against loopback.
TEST(RunPing, RealLoopback) {
  std::vector<std::string> addrs{"127.0.0.1"};
  if (test::haveIPv6Loopback()) addrs.push_back("::1");
  else std::cout << "[ SKIPPED  ] ::1 (no IPv6 loopback on this machine)\n";
  for (const std::string& ip : addrs) {
    SCOPED_TRACE(ip);
    pingResult r = runPing(ip, "private", "system");
    EXPECT_TRUE(r.OK) << r.Error;
    EXPECT_EQ(r.Sent, 3);
    EXPECT_EQ(r.Recv, 3);
    EXPECT_EQ(r.LossPct, 0);
    ASSERT_TRUE(r.AvgMs);
    // Loopback answers in well under a millisecond; the run's total time (about 2000 ms) must
    // not slip into the mean. The bound leaves a loaded machine room.
    EXPECT_LT(*r.AvgMs, 1000);
    EXPECT_EQ(*r.Cmd, (std::vector<std::string>{"ping", "-c", "3", "-W", "2", ip}));
  }
}

}  // namespace
}  // namespace zel
