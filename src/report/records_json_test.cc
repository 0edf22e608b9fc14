/*
 * Pins the exact JSON text of the result records. Most checks compare the whole string, so member
 * order, omitted members, nulls, number format and escaping are all fixed at once, and adding or
 * moving a member in a toJSON overload means changing the strings here. Records are mostly filled
 * step by step and written again, so later expectations still contain values set earlier in the
 * same test. The last check compares only the keys of a server record.
 */
#include "report/records_json.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// EXPECT is used because the ASSERT macros work only in functions returning void. After a failed
// write the comparison in the caller fails as well.
std::string text(const Json& v) {
  Result<std::string> r = writeJSON(v);
  EXPECT_TRUE(r.ok()) << r.err.text;
  return r.value;
}

TEST(RecordsJSON, DNSWritesEmptyListsAsNullAndLeavesOutEmptyErrors) {
  dnsResult r;
  r.QName = "portal.example";
  // The values stand for resolver, addresses, error and elapsed time, in that order. Only this
  // view has an error, so the "error" member must show up in "system" and be missing from
  // "public".
  r.System = {"system", {}, "keine Adresse", 12};
  r.Public = {"127.0.0.1:5353", {}, "", 0};
  r.MissingPrivate = r.MissingPublic = true;
  EXPECT_EQ(text(toJSON(r)),
            R"({"ok":false,"qname":"portal.example",)"
            R"("system":{"resolver":"system","ips":null,"error":"keine Adresse","elapsed_ms":12},)"
            R"("public":{"resolver":"127.0.0.1:5353","ips":null,"elapsed_ms":0},)"
            R"("private_ips":null,"public_ips":null,"same_answers":false,"missing_private":true,"missing_public":true})");

  r.OK = true;
  r.Error = "Antworten <verschieden> & \"anders\"";
  r.System.IPs = {"10.0.0.1", "2001:db8::1"};
  r.Public.IPs = {"2001:db8::1"};
  r.PrivateIPs = {"10.0.0.1"};
  r.PublicIPs = {"2001:db8::1"};
  EXPECT_EQ(text(toJSON(r)),
            R"({"ok":true,"error":"Antworten \u003cverschieden\u003e \u0026 \"anders\"","qname":"portal.example",)"
            R"("system":{"resolver":"system","ips":["10.0.0.1","2001:db8::1"],"error":"keine Adresse","elapsed_ms":12},)"
            R"("public":{"resolver":"127.0.0.1:5353","ips":["2001:db8::1"],"elapsed_ms":0},)"
            R"("private_ips":["10.0.0.1"],"public_ips":["2001:db8::1"],"same_answers":false,)"
            R"("missing_private":true,"missing_public":true})");
}

TEST(RecordsJSON, PingCmdIsNullWhenNothingRanAndAverageOnlyWhenMeasured) {
  pingResult bad;
  bad.Error = "ungültige IP";
  bad.IP = "-x";
  bad.Scope = "unknown";
  // Sent was not assigned: the 3 is the record's own default, and it is written although nothing
  // ran.
  EXPECT_EQ(text(toJSON(bad)),
            R"({"ok":false,"error":"ungültige IP","ip":"-x","scope":"unknown","sent":3,"recv":0,"loss_pct":0,"cmd":null})");

  pingResult good;
  good.OK = true;
  good.IP = "127.0.0.1";
  good.Scope = "private";
  good.Via = "system+public-dns";
  good.Recv = 2;
  // One of three replies is missing. The third of 100 has no exact double, and the expected
  // 33.333333333333336 has as many digits as are needed to read the same double back.
  good.LossPct = 100.0 / 3.0;
  good.AvgMs = 0.25;
  good.Cmd = std::vector<std::string>{"ping", "-c", "3", "127.0.0.1"};
  EXPECT_EQ(text(toJSON(good)),
            R"({"ok":true,"ip":"127.0.0.1","scope":"private","via":"system+public-dns","sent":3,"recv":2,)"
            R"("loss_pct":33.333333333333336,"avg_ms":0.25,"cmd":["ping","-c","3","127.0.0.1"]})");
}

TEST(RecordsJSON, HTTPAndTCPLeaveOutZeroStatusAndEmptyTexts) {
  httpResult h;
  h.Error = "Verbindung abgelehnt";
  h.IP = "::1";
  h.Scope = "private";
  h.URL = "http://localhost:8080/a?b=1&c=<2>";
  // "via", "sni" and "status" are missing, while "elapsed_ms" 0 and "tls" false stay: the last two
  // are written whatever their value.
  EXPECT_EQ(text(toJSON(h)),
            R"({"ok":false,"error":"Verbindung abgelehnt","ip":"::1","scope":"private",)"
            R"("url":"http://localhost:8080/a?b=1\u0026c=\u003c2\u003e","elapsed_ms":0,"tls":false})");
  h.OK = true;
  h.Error.clear();
  h.Via = "system";
  h.SNI = "localhost";
  h.Status = 301;
  h.ElapsedMs = 7;
  h.TLS = true;
  EXPECT_EQ(text(toJSON(h)),
            R"({"ok":true,"ip":"::1","scope":"private","via":"system",)"
            R"("url":"http://localhost:8080/a?b=1\u0026c=\u003c2\u003e","sni":"localhost","status":301,)"
            R"("elapsed_ms":7,"tls":true})");

  tcpResult t;
  t.IP = "127.0.0.1";
  t.Scope = "private";
  t.Port = 22;
  // A failure without a text has no "error" member; only "ok" tells that it failed.
  EXPECT_EQ(text(toJSON(t)), R"({"ok":false,"ip":"127.0.0.1","scope":"private","port":22,"elapsed_ms":0})");
  t.Via = "public-dns";
  t.Service = "SSH";
  t.ElapsedMs = 3;
  t.OK = true;
  EXPECT_EQ(text(toJSON(t)),
            R"({"ok":true,"ip":"127.0.0.1","scope":"private","via":"public-dns","port":22,"service":"SSH","elapsed_ms":3})");
}

TEST(RecordsJSON, TracerouteOmissionRules) {
  traceResult never;
  never.Error = "ungültiger Host";
  // Without a run "cmd" is still there as null, but "hops" and "raw" are missing altogether.
  EXPECT_EQ(text(toJSON(never)), R"({"ok":false,"error":"ungültiger Host","cmd":null})");

  traceResult r;
  r.OK = true;
  r.Cmd = std::vector<std::string>{"traceroute", "-n", "127.0.0.1"};
  r.Hops = {{1, "127.0.0.1", 0.5, false}, {2, "", std::nullopt, true}, {3, "10.1.1.1", 1.0, false}};
  r.Raw = "1  127.0.0.1  0.5 ms\n2  * * *\n3  10.1.1.1  1 ms";
  // The time 1.0 is written as 1. The \n in the expected raw string is a backslash and a letter,
  // the JSON escape for the line feeds in Raw.
  EXPECT_EQ(text(toJSON(r)),
            R"({"ok":true,"cmd":["traceroute","-n","127.0.0.1"],)"
            R"("hops":[{"n":1,"host":"127.0.0.1","rtt_ms":0.5},{"n":2,"timeout":true},{"n":3,"host":"10.1.1.1","rtt_ms":1}],)"
            R"("raw":"1  127.0.0.1  0.5 ms\n2  * * *\n3  10.1.1.1  1 ms"})");
}

TEST(RecordsJSON, ThroughputKeepsZerosAndEmbedsTheEndObject) {
  testResult failed;
  failed.Error = "iperf3: Verbindung abgelehnt";
  failed.Cmd = {"iperf3", "-c", "localhost"};
  EXPECT_EQ(text(toJSON(failed)), R"({"ok":false,"error":"iperf3: Verbindung abgelehnt","cmd":["iperf3","-c","localhost"]})");

  testResult r;
  r.OK = true;
  r.Cmd = {"iperf3", "-c", "localhost", "-R"};
  // SendMbps stays unset and must be missing from the output, whereas the retransmit count of 0
  // must appear.
  summary s;
  s.RecvMbps = 941.5;
  s.Seconds = 5.000123;
  s.Retrans = 0;
  s.BitsPerS = 941500000;
  r.Summary = s;
  r.RawEnd = R"({"sum_received":{"bits_per_second":941500000,"seconds":5.000123},"note":"<x>"})";
  EXPECT_EQ(text(toJSON(r)),
            R"({"ok":true,"cmd":["iperf3","-c","localhost","-R"],)"
            R"("summary":{"recv_mbps":941.5,"seconds":5.000123,"retransmits":0,"bits_per_second":941500000},)"
            R"("iperf_end":{"sum_received":{"bits_per_second":941500000,"seconds":5.000123},"note":"\u003cx\u003e"}})");
}

TEST(RecordsJSON, ServerResultOrderAndOmittedMembers) {
  serverResult r;
  r.Label = "Ziel \xE2\x80\xA8 eins";
  r.Server = "localhost";
  r.Port = 5201;
  r.Tests = {"traceroute", "upload", "download"};
  EXPECT_EQ(text(toJSON(r)),
            R"({"label":"Ziel \u2028 eins","server":"localhost","port":5201,"tests":["traceroute","upload","download"]})");

  // Default records are enough, because only the presence of each part matters here. HTTP stays
  // empty and Upload unset, so their keys must be missing from the list below.
  r.DNS = dnsResult{};
  r.Pings.push_back(pingResult{});
  r.TCP.push_back(tcpResult{});
  r.Traceroute = traceResult{};
  r.Download = testResult{};
  Json j = toJSON(r);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"label", "server", "port", "tests", "dns", "pings", "tcp",
                                            "traceroute", "download"}));
}

}  // namespace
}  // namespace zel
