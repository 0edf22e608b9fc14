/*
 * Compares the log line of each record type with its exact text, double blanks and dashes
 * included. A case holds a name, a closure that formats one record and the wanted line; checkLines
 * runs them all. The closures capture the test's local records by reference, which works because
 * they are called before the test returns. Number rounding and the joining of multi-line errors
 * are tested separately, since several formatters rely on them.
 */
#include "report/result_lines.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace zel {
namespace {

struct LineCase {
  const char* name;
  // A closure instead of a record, since the formatters take different parameters: references,
  // pointers that may be null, or a label as well.
  std::function<std::string()> line;
  std::string want;
};

void checkLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = c.line();
    EXPECT_EQ(got, c.want);
    // Applied to every case, so each table also checks the one-line rule of the formatters.
    EXPECT_EQ(got.find('\n'), std::string::npos);
  }
}

TEST(FormatFixed, RoundsLikePrintfAndNamesNonFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  // Rounding works on the stored binary value. 0.125, 0.375 and 2.5 are exact ties and go to the
  // even digit, giving 0.12, 0.38 and 2. The double for -1.005 lies slightly nearer to zero than
  // the decimal, so it gives -1.00 and not -1.01.
  struct {
    double v;
    int decimals;
    const char* want;
  } cases[] = {
      {12.345, 1, "12.3"},  {0.125, 2, "0.12"}, {0.375, 2, "0.38"},  {2.5, 0, "2"},
      {94.37, 0, "94"},     {0, 2, "0.00"},     {-1.005, 2, "-1.00"}, {1e20, 1, "100000000000000000000.0"},
      {std::nan(""), 1, "NaN"}, {inf, 2, "+Inf"}, {-inf, 0, "-Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(formatFixed(c.v, c.decimals), c.want);
  }
  // 1e308 has 309 integer digits; the point and two decimals add 3. The text must come out
  // complete, not cut to a buffer.
  EXPECT_EQ(formatFixed(1e308, 2).size(), 309u + 3u);
}

TEST(FormatDNS, Lines) {
  dnsResult full;
  full.OK = true;
  full.System.IPs = {"10.0.0.1", "2001:db8::1"};
  full.Public.IPs = {"192.0.2.7"};
  // Keeps the addresses of the passing record and adds only a note, which a DNS line shows on
  // success too.
  dnsResult noteOnSuccess = full;
  noteOnSuccess.Error = "Antworten unterschiedlich";
  // OK is false by default and both address lists are empty, so each bracket holds a dash.
  dnsResult failedEmpty;
  failedEmpty.Error = "lookup x: no such host";
  checkLines({
      {"absent", [] { return formatDNS(nullptr); }, "DNS  (kein Ergebnis)"},
      {"ok", [&] { return formatDNS(&full); }, "DNS  ok  System [10.0.0.1, 2001:db8::1]  Public [192.0.2.7]"},
      {"ok with note", [&] { return formatDNS(&noteOnSuccess); },
       "DNS  ok  System [10.0.0.1, 2001:db8::1]  Public [192.0.2.7]  Antworten unterschiedlich"},
      {"failed, no addresses", [&] { return formatDNS(&failedEmpty); },
       "DNS  FEHLER  System [—]  Public [—]  lookup x: no such host"},
  });
}

TEST(FormatPingTCPHTTP, ErrorSuffixOnlyOnFailure) {
  // The error text "note" on a passing probe must not appear in its line. The average 12.345 is
  // shown with one decimal, as 12.3.
  pingResult ping{.OK = true, .Error = "note", .IP = "10.1.2.3", .Scope = "private", .Via = "system",
                  .Sent = 3, .Recv = 3, .AvgMs = 12.345};
  pingResult pingFail = ping;
  pingFail.OK = false, pingFail.Recv = 0, pingFail.AvgMs.reset(), pingFail.Error = "Zeitüberschreitung";
  // Without an error text the line has to end right after the dash, with no separating blanks left
  // over.
  pingResult pingFailNoText = pingFail;
  pingFailNoText.Error.clear();

  tcpResult tcp{.OK = true, .Error = "note", .IP = "192.0.2.1", .Scope = "public", .Via = "public-dns",
                .Port = 443, .Service = "https", .ElapsedMs = 7};
  tcpResult tcpFail = tcp;
  tcpFail.OK = false, tcpFail.Error = "dial tcp 192.0.2.1:443: connect: connection refused";

  httpResult http{.OK = true, .Error = "note", .IP = "::1", .Scope = "private", .Via = "system",
                  .URL = "http://x.example/", .SNI = "x.example", .Status = 200, .ElapsedMs = 35, .TLS = false};
  // The word HTTPS comes from the TLS flag, not from the URL. Status 0 is shown as a dash.
  httpResult httpsFail = http;
  httpsFail.TLS = true, httpsFail.OK = false, httpsFail.Status = 0, httpsFail.URL = "https://x.example/";
  httpsFail.Error = "x509: certificate signed by unknown authority";
  // Only a status above 0 is printed as a number, so -1 gives the same dash as 0.
  httpResult negativeStatus = http;
  negativeStatus.Status = -1;

  checkLines({
      {"ping ok with note", [&] { return formatPing(ping); }, "Ping  ok  10.1.2.3 (private, system)  3/3  12.3 ms"},
      {"ping failed", [&] { return formatPing(pingFail); },
       "Ping  FEHLER  10.1.2.3 (private, system)  0/3  —  Zeitüberschreitung"},
      {"ping failed without text", [&] { return formatPing(pingFailNoText); },
       "Ping  FEHLER  10.1.2.3 (private, system)  0/3  —"},
      {"tcp ok with note", [&] { return formatTCP(tcp); }, "TCP  ok  https/443  192.0.2.1 (public)  7 ms"},
      {"tcp failed", [&] { return formatTCP(tcpFail); },
       "TCP  FEHLER  https/443  192.0.2.1 (public)  7 ms  dial tcp 192.0.2.1:443: connect: connection refused"},
      {"http ok with note", [&] { return formatHTTP(http); }, "HTTP  ok  ::1 (private)  http://x.example/  200  35 ms"},
      {"https failed, no status", [&] { return formatHTTP(httpsFail); },
       "HTTPS  FEHLER  ::1 (private)  https://x.example/  —  35 ms  x509: certificate signed by unknown authority"},
      {"negative status", [&] { return formatHTTP(negativeStatus); },
       "HTTP  ok  ::1 (private)  http://x.example/  —  35 ms"},
  });
}

TEST(FormatTrace, Lines) {
  // Time and timeout flag keep their defaults because the line uses only the number of hops and
  // their hosts.
  auto hop = [](int64_t n, std::string host) { return traceHop{.N = n, .Host = std::move(host)}; };
  // The search runs from the end: hops 4 and 3 have no host, so hop 2 gives the last address,
  // while the count still says 4.
  traceResult named{.OK = true, .Hops = {hop(1, "10.0.0.1"), hop(2, "192.0.2.9"), hop(3, ""), hop(4, "")}};
  traceResult unnamed{.OK = true, .Hops = {hop(1, ""), hop(2, "")}};
  traceResult withNote = named;
  withNote.Error = "Ziel nicht erreicht";
  traceResult noHops{.OK = true};
  traceResult noHopsNote{.OK = true, .Error = "keine Hops"};
  // On failure the hops are ignored. With an empty Error the fixed word "fehlgeschlagen" takes its
  // place.
  traceResult failed{.OK = false, .Hops = {hop(1, "10.0.0.1")}};
  traceResult failedText{.OK = false, .Error = "exit status 1"};
  checkLines({
      {"absent", [] { return formatTrace(nullptr); }, "Route  (kein Ergebnis)"},
      {"last named hop before timeouts", [&] { return formatTrace(&named); }, "Route  4 Hops, letzter: 192.0.2.9"},
      {"no named hop", [&] { return formatTrace(&unnamed); }, "Route  2 Hops, letzter: —"},
      {"note", [&] { return formatTrace(&withNote); },
       "Route  4 Hops, letzter: 192.0.2.9  (Ziel nicht erreicht)"},
      {"no hops", [&] { return formatTrace(&noHops); }, "Route  ok"},
      {"no hops with note", [&] { return formatTrace(&noHopsNote); }, "Route  ok  (keine Hops)"},
      {"failed without text", [&] { return formatTrace(&failed); }, "Route  FEHLER  fehlgeschlagen"},
      {"failed with text", [&] { return formatTrace(&failedText); }, "Route  FEHLER  exit status 1"},
  });
}

TEST(FormatTest, LabelsAndRates) {
  auto ok = [](summary s) { return testResult{.OK = true, .Summary = s}; };
  // Both rates differ, so the line tells which one was read: Upload shows 95.50 and Download
  // 94.37. The label " download " is trimmed and compared without case for this choice only; it is
  // printed unchanged, so three blanks precede the number.
  testResult both = ok({.SendMbps = 95.5, .RecvMbps = 94.374});
  // 12.005 is stored slightly above its decimal value and therefore rounds up to 12.01.
  testResult sendOnly = ok({.SendMbps = 12.005});
  // An upload does not fall back to the receiver's rate, so this record gives 50 for no upload
  // line but 0.00.
  testResult recvOnly = ok({.RecvMbps = 50});
  // Used only if no rate in Mbit/s fits: 5260000 / 1000000 = 5.26.
  testResult bitsOnly = ok({.BitsPerS = 5260000});
  testResult noRate = ok({.Seconds = 10});
  testResult noSummary{.OK = true};
  testResult failed{.OK = false, .Error = "iperf3: error - unable to connect"};
  // Nothing replaces an empty error here, unlike in formatTrace, so the expected line ends with
  // the two separating blanks.
  testResult failedNoText{.OK = false};
  checkLines({
      {"absent", [] { return formatTest("Upload", nullptr); }, "Upload  (kein Ergebnis)"},
      {"failed", [&] { return formatTest("Upload", &failed); }, "Upload  FEHLER  iperf3: error - unable to connect"},
      {"failed without text", [&] { return formatTest("Download", &failedNoText); }, "Download  FEHLER  "},
      {"upload uses send", [&] { return formatTest("Upload", &both); }, "Upload  95.50 Mbit/s"},
      {"download uses recv", [&] { return formatTest("Download", &both); }, "Download  94.37 Mbit/s"},
      {"download label with blanks and lower case", [&] { return formatTest(" download ", &both); },
       " download   94.37 Mbit/s"},
      {"download falls back to send", [&] { return formatTest("Download", &sendOnly); }, "Download  12.01 Mbit/s"},
      {"upload never reads recv", [&] { return formatTest("Upload", &recvOnly); }, "Upload  0.00 Mbit/s"},
      {"bits per second", [&] { return formatTest("Upload", &bitsOnly); }, "Upload  5.26 Mbit/s"},
      {"summary without rate", [&] { return formatTest("Download", &noRate); }, "Download  0.00 Mbit/s"},
      {"no summary", [&] { return formatTest("Upload", &noSummary); }, "Upload  0.00 Mbit/s"},
  });
}

// A tool's whole output as error text (ping or iperf3 exiting non-zero) keeps its line breaks
// in the record; its line is still one line: each run of CR/LF with the white space around it
// reads as one blank.
TEST(ResultLines, MultiLineErrorsBecomeOneLine) {
  // The blanks before the first break and the tab and blanks after it shrink to one blank together
  // with it. The double break before "(100%" also gives a single blank, and the break at the very
  // end leaves one behind, which is why flat ends in a blank.
  const std::string out = "Ping-Statistik:  \r\n\t  Pakete: Gesendet = 3\r\n\r\n   (100% Verlust),\n";
  const std::string flat = "Ping-Statistik: Pakete: Gesendet = 3 (100% Verlust), ";
  // Sent is not set; the 3 in the expected "0/3" is the default of the record.
  pingResult ping{.Error = out, .IP = "10.0.0.1", .Scope = "private", .Via = "system"};
  tcpResult tcp{.Error = "refused\nagain", .IP = "10.0.0.1", .Scope = "private", .Port = 22, .Service = "ssh"};
  httpResult http{.Error = "a\r\rb", .IP = "10.0.0.1", .Scope = "private", .URL = "http://h:80/"};
  dnsResult dns{.Error = "x\n y"};
  traceResult trace{.Error = "tracert:\r\n  fehlt"};
  traceResult traceNote{.OK = true, .Error = "note\none"};
  testResult test{.Error = "iperf3: error\n  - unable to connect\n"};
  checkLines({
      {"ping", [&] { return formatPing(ping); }, "Ping  FEHLER  10.0.0.1 (private, system)  0/3  —  " + flat},
      {"tcp", [&] { return formatTCP(tcp); }, "TCP  FEHLER  ssh/22  10.0.0.1 (private)  0 ms  refused again"},
      {"http, CR alone", [&] { return formatHTTP(http); }, "HTTP  FEHLER  10.0.0.1 (private)  http://h:80/  —  0 ms  a b"},
      {"dns", [&] { return formatDNS(&dns); }, "DNS  FEHLER  System [—]  Public [—]  x y"},
      {"trace", [&] { return formatTrace(&trace); }, "Route  FEHLER  tracert: fehlt"},
      {"trace note", [&] { return formatTrace(&traceNote); }, "Route  ok  (note one)"},
      {"test, break at the end", [&] { return formatTest("Upload", &test); },
       "Upload  FEHLER  iperf3: error - unable to connect "},
  });
  // checkLines looks only for line feeds, so a carriage return left behind is searched for here.
  for (const std::string& line : {formatPing(ping), formatTrace(&trace), formatTest("Upload", &test)})
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
}

// A target's heading: labels and hosts come from the portal and may hold line breaks.
TEST(ResultLines, TargetHeadingIsOneLine) {
  // The heading is put together first and flattened afterwards. In the second case the label's
  // final blank and break meet the two separating blanks, and all of them become one, so "Nord (h
  // )" has a single blank where the plain heading has two.
  checkLines({
      {"plain", [] { return formatTargetHeading(1, 12, "Campus Nord", "nord.example"); },
       "Ziel 1/12  Campus Nord  (nord.example)"},
      {"breaks in label and host", [] { return formatTargetHeading(2, 2, "Campus\r\nNord \n", "h\n"); },
       "Ziel 2/2  Campus Nord (h )"},
  });
}

}  // namespace
}  // namespace zel
