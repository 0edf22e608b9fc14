#include "portal/targets.h"

#include <gtest/gtest.h>

#include "base/site.h"
#include "portal/portal_client.h"
#include "support/support.h"

namespace zel {
namespace {

using Ports = std::vector<int64_t>;

TEST(EnvTargets, ItemsSplitIntoHostAndPort) {
  struct Row {
    const char* value;
    const char* host;
    int64_t port;
  } rows[] = {
      {"srv1", "srv1", 5201},
      {" srv2:5202 ", "srv2", 5202},
      {"[2001:db8::1]:5300", "2001:db8::1", 5300},
      {"2001:db8::1", "2001:db8::1", 5201},      // bare IPv6: the whole item is the host
      {"[2001:db8::1]", "[2001:db8::1]", 5201},  // brackets without a port keep their brackets
      {"[2001:db8::1]x:5300", "[2001:db8::1]x:5300", 5201},
      {"srv:0", "srv", 5201},
      {"srv:70000", "srv", 5201},
      {"srv:abc", "srv", 5201},
      {"srv:", "srv", 5201},
      {"srv:+5202", "srv", 5202},
      {"srv:-5202", "srv", 5201},
      {"srv:65535", "srv", 65535},
      {":5202", "", 5202},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    Result<std::vector<Target>> got = parseEnvTargets(r.value);
    ASSERT_TRUE(got.ok()) << got.err.text;
    ASSERT_EQ(got.value.size(), 1u);
    const Target& t = got.value[0];
    EXPECT_EQ(t.Host, r.host);
    EXPECT_EQ(t.Label, r.host);
    EXPECT_EQ(t.Port, r.port);
  }
}

TEST(EnvTargets, ListKeepsOrderAndSwitchesOnlyThroughput) {
  Result<std::vector<Target>> got = parseEnvTargets("srv1, srv2:5202 ,,[2001:db8::1]:5300");
  ASSERT_TRUE(got.ok()) << got.err.text;
  ASSERT_EQ(got.value.size(), 3u);
  EXPECT_EQ(got.value[1].Host, "srv2");
  EXPECT_EQ(got.value[2].Port, 5300);
  for (const Target& t : got.value) {
    EXPECT_TRUE(t.DoIperf);
    EXPECT_FALSE(t.DoDNS || t.DoPing || t.DoHTTP);
    EXPECT_EQ(t.HTTPScheme, "");
    EXPECT_EQ(t.HTTPPath, "");
    EXPECT_EQ(t.HTTPPort, 0);
    EXPECT_TRUE(t.TCPPorts.empty());
    EXPECT_EQ(t.testNames(), (std::vector<std::string>{"traceroute", "upload", "download"}));
  }
}

TEST(EnvTargets, OnlySeparatorsIsAnError) {
  for (const char* v : {",", " , ,\t,"}) {
    Result<std::vector<Target>> got = parseEnvTargets(v);
    EXPECT_FALSE(got.ok());
    EXPECT_EQ(got.err.text, "ZEL_IPERF_TARGETS ist leer");
  }
  test::ScopedEnv env("ZEL_IPERF_TARGETS", " ,  , ");
  EXPECT_EQ(loadTargets().err.text, "ZEL_IPERF_TARGETS ist leer");
}

TEST(NormalizeTCPPorts, DropsInvalidAndRepeatedKeepsFirstSixteenSorted) {
  EXPECT_EQ(normalizeTCPPorts({443, 22, 0, 22, 70000, 3389}), (Ports{22, 443, 3389}));
  EXPECT_EQ(normalizeTCPPorts({}), Ports{});
  EXPECT_EQ(normalizeTCPPorts({-1, 0, 65536}), Ports{});
  Ports twenty;
  for (int64_t p = 120; p > 100; --p) twenty.push_back(p);  // 120 … 101
  Ports want;
  for (int64_t p = 105; p <= 120; ++p) want.push_back(p);
  EXPECT_EQ(normalizeTCPPorts(twenty), want);
  // Invalid and repeated values do not count toward the sixteen.
  Ports mixed = {0, 1, 1, 70000};
  for (int64_t p = 2; p <= 20; ++p) mixed.push_back(p);
  Ports firstSixteen;
  for (int64_t p = 1; p <= 16; ++p) firstSixteen.push_back(p);
  EXPECT_EQ(normalizeTCPPorts(mixed), firstSixteen);
}

Target decodeOne(const std::string& entry) {
  Result<std::vector<Target>> got = decodeTargetList(R"({"ok":true,"targets":[)" + entry + "]}");
  EXPECT_TRUE(got.ok()) << got.err.text;
  EXPECT_EQ(got.value.size(), 1u);
  return got.value.empty() ? Target{} : got.value[0];
}

TEST(PortalTargets, MemberRules) {
  Target t = decodeOne(R"({"label":"  ","host":" srv.example ","port":70000})");
  EXPECT_EQ(t.Label, "srv.example");
  EXPECT_EQ(t.Host, "srv.example");
  EXPECT_EQ(t.Port, 5201);
  EXPECT_TRUE(t.DoIperf);  // absent means true
  EXPECT_FALSE(t.DoDNS || t.DoPing || t.DoHTTP);
  EXPECT_EQ(t.HTTPScheme, "https");
  EXPECT_EQ(t.HTTPPath, "/");
  EXPECT_EQ(t.HTTPPort, 0);

  EXPECT_FALSE(decodeOne(R"({"host":"a","do_iperf":false})").DoIperf);
  EXPECT_TRUE(decodeOne(R"({"host":"a","do_iperf":null})").DoIperf);
  EXPECT_EQ(decodeOne(R"({"host":"a","http_scheme":" HTTP "})").HTTPScheme, "http");
  EXPECT_EQ(decodeOne(R"({"host":"a","http_scheme":"ftp"})").HTTPScheme, "https");
  EXPECT_EQ(decodeOne(R"({"host":"a","http_path":"  "})").HTTPPath, "/");
  EXPECT_EQ(decodeOne(R"({"host":"a","http_path":" status "})").HTTPPath, "status");
  EXPECT_EQ(decodeOne(R"({"host":"a","http_port":-3})").HTTPPort, -3);  // taken unchanged
  EXPECT_EQ(decodeOne(R"({"host":"a","tcp_ports":[443,22,0,22,70000,3389]})").TCPPorts, (Ports{22, 443, 3389}));
  EXPECT_EQ(decodeOne(R"({"host":"a","port":null,"tcp_ports":null,"label":null})").Port, 5201);

  // Exact names first, then without regard to letter case.
  Target c = decodeOne(R"({"HOST":"b","Label":"L","Do_Ping":true,"DO_HTTP":true,"Http_Port":8443,"Port":5300})");
  EXPECT_EQ(c.Host, "b");
  EXPECT_EQ(c.Label, "L");
  EXPECT_TRUE(c.DoPing && c.DoHTTP);
  EXPECT_EQ(c.HTTPPort, 8443);
  EXPECT_EQ(c.Port, 5300);
  EXPECT_EQ(c.testNames(), (std::vector<std::string>{"ping", "http", "https", "traceroute", "upload", "download"}));
}

TEST(PortalTargets, ListOrderSkipsEntriesWithoutHostAndIgnoresOK) {
  Result<std::vector<Target>> got = decodeTargetList(
      R"({"ok":false,"extra":{"x":1},"targets":[{"host":"one","do_dns":true},{"host":"   "},null,{"host":"two"}]})");
  ASSERT_TRUE(got.ok()) << got.err.text;
  ASSERT_EQ(got.value.size(), 2u);
  EXPECT_EQ(got.value[0].Host, "one");
  EXPECT_TRUE(got.value[0].DoDNS);
  EXPECT_EQ(got.value[1].Host, "two");
}

TEST(PortalTargets, NothingToMeasure) {
  for (const char* body : {R"({"ok":true,"targets":[]})", R"({"ok":true})", R"({"targets":null})",
                           R"({"targets":[{"host":"  "}]})", "null"}) {
    SCOPED_TRACE(body);
    Result<std::vector<Target>> got = decodeTargetList(body);
    EXPECT_FALSE(got.ok());
    EXPECT_EQ(got.err.text, "Portal hat keine Messziele hinterlegt");
  }
}

TEST(PortalTargets, WrongTypesRejectTheWholeAnswer) {
  for (const char* body : {
           R"({"targets":[{"host":"a"},{"host":"b","port":"5201"}]})",
           R"({"targets":[{"host":"a","port":5201.0}]})",
           R"({"targets":[{"host":"a","port":5.2e3}]})",
           R"({"targets":[{"host":"a","http_port":1e3}]})",
           R"({"targets":[{"host":"a","do_ping":1}]})",
           R"({"targets":[{"host":"a","tcp_ports":[22,"80"]}]})",
           R"({"targets":[{"host":"a","tcp_ports":22}]})",
           R"({"targets":[{"host":"a","port":99999999999999999999}]})",
           R"({"targets":[{"host":1}]})",
           R"({"targets":[{"host":"  ","port":"x"}]})",  // even on an entry that would be skipped
           R"({"ok":"yes","targets":[{"host":"a"}]})",
           R"({"targets":{"host":"a"}})",
           R"({"targets":["a"]})",
           R"([{"host":"a"}])",
           R"({"targets":[{"host":"a"}])",
           "",
       }) {
    SCOPED_TRACE(body);
    Result<std::vector<Target>> got = decodeTargetList(body);
    EXPECT_FALSE(got.ok());
    EXPECT_TRUE(got.err.text.starts_with("Portal-Antwort: ")) << got.err.text;
    EXPECT_GT(got.err.text.size(), std::string("Portal-Antwort: ").size());
  }
}

// The list is read whole: what follows the value (after a NUL, too) and nesting beyond the
// reader's limit make the answer invalid; an ill-formed UTF-8 byte only reads as U+FFFD.
TEST(PortalTargets, WholeAnswerIsRead) {
  using namespace std::string_literals;
  auto deep = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string tooDeep = "Portal-Antwort: json: nesting deeper than 512 levels";
  const std::string one = R"({"targets":[{"host":"a"}]})";
  struct Row {
    const char* name;
    std::string body;
    std::string want;  // beginning of the error text
  } rows[] = {
      {"NUL then an empty list", one + "\0{\"targets\":[]}"s,
       "Portal-Antwort: parse error at line 1, column 27: syntax error while parsing value - unexpected NUL byte"},
      {"NUL at the end", one + "\n\0"s, "Portal-Antwort: parse error at line 2, column 1: "},
      {"second list", one + R"({"targets":[]})", "Portal-Antwort: parse error at line 1, column 27: "},
      {"ignored member nested past the limit", R"({"x":)" + deep(512) + R"(,"targets":[{"host":"a"}]})", tooDeep},
      {"65 kB list nested 32,000 levels", R"({"targets":)" + deep(32000) + "}", tooDeep},
      {"list nested 100,000 levels", R"({"targets":[)" + deep(100000) + "]}", tooDeep},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Result<std::vector<Target>> got = decodeTargetList(r.body);
    EXPECT_FALSE(got.ok());
    EXPECT_TRUE(got.err.text.starts_with(r.want)) << got.err.text;
  }

  Result<std::vector<Target>> latin1 = decodeTargetList("{\"targets\":[{\"label\":\"B\xFCro\",\"host\":\"a\"}]}");
  ASSERT_TRUE(latin1.ok()) << latin1.err.text;
  EXPECT_EQ(latin1.value[0].Label, "B\xEF\xBF\xBDro");
}

TEST(TargetMethods, HTTPPortAndPath) {
  Target t;
  t.HTTPScheme = "https";
  t.HTTPPort = 8443;
  EXPECT_EQ(t.httpPortFor("https"), 8443);
  EXPECT_EQ(t.httpPortFor("HTTPS"), 8443);
  EXPECT_EQ(t.httpPortFor("http"), 80);  // the other scheme keeps its standard port
  t.HTTPScheme = "http";
  EXPECT_EQ(t.httpPortFor("http"), 8443);
  EXPECT_EQ(t.httpPortFor("https"), 443);
  for (int64_t bad : {0, -1, 65536}) {
    t.HTTPPort = bad;
    EXPECT_EQ(t.httpPortFor("http"), 80);
  }

  struct {
    const char* in;
    const char* want;
  } paths[] = {{"", "/"}, {"  ", "/"}, {"/a/b", "/a/b"}, {" a?x=1 ", "/a?x=1"}, {"\t/z\n", "/z"}};
  for (const auto& p : paths) {
    t.HTTPPath = p.in;
    EXPECT_EQ(t.httpPath(), p.want) << "path " << p.in;
  }
}

TEST(TargetMethods, TestNamesInFixedOrder) {
  Target t;
  EXPECT_TRUE(t.testNames().empty());
  t.DoDNS = t.DoPing = t.DoHTTP = t.DoIperf = true;
  t.TCPPorts = {22};
  EXPECT_EQ(t.testNames(), (std::vector<std::string>{"dns", "ping", "http", "https", "tcp", "traceroute",
                                                      "upload", "download"}));
}

TEST(TargetListURL, ReplacesTheLastSegment) {
  EXPECT_EQ(targetListURL("https://portal.example:8443/api/tools/iperf/runs"),
            "https://portal.example:8443/api/tools/iperf/targets");
  EXPECT_TRUE(targetListURL(std::string(site::portalRunURL())).ends_with("/api/tools/iperf/targets"));
}

}  // namespace
}  // namespace zel
