// The report's last step against the real stand-in portal on loopback: every way the POST can
// fail leaves the bytes that went out (or would have) in one owner-only file, and says where.
#include "app/report_post.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include "base/json_read.h"
#include "base/site.h"
#include "base/text.h"
#include "platform/fs.h"
#include "portal/unsent_reports.h"
#include "probes/ping.h"
#include "report/records_json.h"
#include "support/fake_tool.h"
#include "support/support.h"

namespace zel {
namespace {

using test::Background;
using test::ScopedEnv;
using test::TempDir;

// Returns the permission bits alone, or 0 when stat fails, so a missing path cannot match the 0600
// or 0700 a test expects.
unsigned modeOf(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// A report as the run builds it, with the characters the writer escapes.
Json sampleReport() {
  Json r = Json::object();
  r["description"] = "Büro <3. OG> & Flur";
  r["error"] = "";
  r["fachbereich"] = "info";
  r["host"] = Json{{"arch", "amd64"}, {"hostname", "pc-17"}, {"os", "linux"}, {"os_version", "12"},
                   {"source_ip", "127.0.0.1"}, {"username", "mmuster"}};
  r["ok"] = true;
  r["results"] = Json::array({Json{{"label", "Eins"}, {"server", "127.0.0.1"}, {"port", 5201}}});
  return r;
}

// Two stand-in portals for the suite: one with the build's token, one with another (401).
class ReportPost : public ::testing::Test {
 protected:
  // Builds the folder, the certificates and both portals once for the whole suite. The
  // certificates, token files and mode file have to be written before start, which passes their
  // paths to the portals.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    ASSERT_EQ(test::run({"bash", test::sourceDir() + "/tests/fixtures/make_certs.sh", dir_->file("pki"), "localhost"}),
              0);
    // Proxy settings inherited from the surrounding shell could send the loopback requests
    // elsewhere, so they are cleared for the suite.
    for (const char* v : {"HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"})
      env_.push_back(std::make_unique<ScopedEnv>(v, std::nullopt));
    // The CA was made a moment ago and no system store knows it, so its path is given through the
    // environment.
    env_.push_back(std::make_unique<ScopedEnv>("ZEL_IPERF_CA", dir_->file("pki/ca.pem")));
    // Keeps the per-user cache inside the temporary folder, away from the real one.
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", dir_->file("cache")));
    ASSERT_FALSE(writeFile(dir_->file("token"), site::portalToken(), 0600));
    ASSERT_FALSE(writeFile(dir_->file("other-token"), "not-the-right-token", 0600));
    ASSERT_FALSE(writeFile(dir_->file("mode"), "normal", 0600));
    portal_ = new Background;
    port_ = start(*portal_, "token", "runs.sqlite", "portal.log");
    ASSERT_NE(port_, 0) << test::slurp(dir_->file("portal.log"));
    otherPortal_ = new Background;
    otherPort_ = start(*otherPortal_, "other-token", "other.sqlite", "other.log");
    ASSERT_NE(otherPort_, 0) << test::slurp(dir_->file("other.log"));
  }

  // The folder goes last, because the portals were given files in it and the environment entries
  // name paths in it.
  static void TearDownTestSuite() {
    delete otherPortal_;
    delete portal_;
    env_.clear();
    delete dir_;
  }

  // Port 0 lets the system pick a free port, which startListening finds out; a result of 0 means
  // that none was found. Both portals get the same control file, so a change of mode reaches both.
  static int start(Background& proc, const std::string& token, const std::string& db, const std::string& log) {
    std::vector<int> ports = test::startListening(
        proc,
        {"/usr/bin/python3", test::sourceDir() + "/tests/fixtures/standin_portal.py", "--cert",
         dir_->file("pki/chain.pem"), "--key", dir_->file("pki/server.key"), "--port", "0", "--token-file",
         dir_->file(token), "--db", dir_->file(db), "--control", dir_->file("mode"), "--slow-seconds", "5"},
        dir_->file(log));
    return ports.empty() ? 0 : ports[0];
  }

  // The failure table ends in mode "notjson", and a test can also stop half-way, so the mode is
  // reset before the next test posts.
  void TearDown() override { ASSERT_FALSE(writeFile(dir_->file("mode"), "normal", 0600)); }

  static std::string runsURL(const std::string& host, int port) {
    return "https://" + host + ":" + std::to_string(port) + "/api/tools/iperf/runs";
  }

  // Every POST body a portal received, oldest first, as hex so that any byte survives.
  static std::vector<std::string> received(const std::string& db) {
    std::string out;
    test::run({"/usr/bin/python3", "-c",
               "import sqlite3,sys\n"
               "for (b,) in sqlite3.connect(sys.argv[1]).execute('select body from received order by id'):\n"
               "  print(bytes(b).hex())",
               dir_->file(db)},
              &out);
    std::vector<std::string> bodies;
    for (const std::string& line : split(out, '\n'))
      if (!line.empty()) bodies.push_back(fromHex(line));
    return bodies;
  }

  static std::string fromHex(const std::string& h) {
    std::string o;
    // Two hex digits make one byte: "4a" parses to 74 and is stored as 'J'. A lone digit at the
    // end is ignored.
    for (size_t i = 0; i + 1 < h.size(); i += 2) o += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return o;
  }

  // Static because the suite shares one setup. The plain pointers let TearDownTestSuite choose the
  // moment at which each object is destroyed.
  static inline TempDir* dir_ = nullptr;
  static inline std::vector<std::unique_ptr<ScopedEnv>> env_;
  static inline Background* portal_ = nullptr;
  static inline Background* otherPortal_ = nullptr;
  static inline int port_ = 0;
  static inline int otherPort_ = 0;
};

// Takes postReport through each failure and compares up to three copies of the report: the
// encoding made here, the kept file and, where a portal received one, the body stored there.
TEST_F(ReportPost, EveryFailureKeepsWhatWasSent) {
  // Declared outside the loop so that it is still alive when the first row connects to its port.
  test::ClosedPort closed(test::ClosedPort::TCP);
  struct Row {
    const char* name;
    std::string mode;  // the stand-in's behaviour
    std::string url;
    long limit;
    std::string db;        // the portal that receives the body; "" when none does
    std::string failure;   // what the failure line starts with
  } rows[] = {
      {"refused connection", "normal", runsURL("127.0.0.1", closed.port), 25, "", "Fehler: Portal: "},
      {"time limit", "slow", runsURL("localhost", port_), 2, "runs.sqlite", "Fehler: Portal: "},
      // The leaf names only "localhost": reached as 127.0.0.1 the trust check refuses it.
      {"TLS rejection", "normal", runsURL("127.0.0.1", port_), 25, "", "Fehler: Portal: "},
      {"HTTP 500", "error500", runsURL("localhost", port_), 25, "runs.sqlite", "Fehler: Portal: HTTP 500: "},
      {"HTTP 401", "normal", runsURL("localhost", otherPort_), 25, "other.sqlite",
       "Fehler: Portal: HTTP 401: unauthorized: invalid client token"},
      {"answer not JSON", "notjson", runsURL("localhost", port_), 25, "runs.sqlite",
       "Fehler: Portal: Portal-Antwort: "},
  };
  const Json report = sampleReport();
  const std::string encoded = writeJSON(report).value;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(writeFile(dir_->file("mode"), r.mode, 0600));
    // The databases collect bodies across rows and tests, so the check below starts from this
    // count and expects exactly one more.
    const size_t before = r.db.empty() ? 0 : received(r.db).size();
    // A fresh folder for each row makes "exactly one file" a valid check. The unsent folder inside
    // it does not exist yet: the code under test has to create it, with mode 0700.
    TempDir work;
    const std::string unsent = work.file("unsent");
    std::vector<std::string> lines;
    int status = postReport([&](const std::string& l) { lines.push_back(l); }, report,
                            reportPost{r.url, r.limit, ok(unsent)});
    EXPECT_EQ(status, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines[0], r.failure)) << lines[0];
    EXPECT_FALSE(contains(lines[0] + lines[1], site::portalToken())) << "a line holds the client token";

    auto files = listDir(unsent);
    ASSERT_TRUE(files.ok()) << files.err.text;
    ASSERT_EQ(files.value.size(), 1u);
    const std::string path = joinPath({unsent, files.value[0].name});
    EXPECT_TRUE(isUnsentReportName(files.value[0].name)) << files.value[0].name;
    EXPECT_EQ(lines[1], "Bericht gespeichert: " + path);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(unsent), 0700u);
    const std::string kept = readFile(path).value;
    EXPECT_EQ(kept, encoded);
    // A refused connection or a rejected certificate ends the exchange before any body goes out,
    // so those rows have no received copy to compare. The kept file must still hold the full
    // encoding, which was checked above.
    if (!r.db.empty()) {
      std::vector<std::string> got = received(r.db);
      ASSERT_EQ(got.size(), before + 1);
      EXPECT_EQ(got.back(), kept);
    }
  }
}

TEST_F(ReportPost, AcceptedReportLeavesNoFile) {
  TempDir work;
  const std::string unsent = work.file("unsent");
  std::vector<std::string> lines;
  int status = postReport([&](const std::string& l) { lines.push_back(l); }, sampleReport(),
                          reportPost{runsURL("localhost", port_), 25, ok(unsent)});
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(startsWith(lines[0], "Gespeichert (Lauf-ID ")) << lines[0];
  EXPECT_EQ(lines[1], "Fertig — Fenster bleibt 3 Minuten offen oder Ende.");
  // Not even the folder may appear when there is nothing to keep.
  EXPECT_FALSE(pathExists(unsent));
}

// A ping whose reply times are too large to add up (each about 1e308) still gives a record the
// report can carry: the run posts it instead of losing it to a number JSON cannot hold.
TEST_F(ReportPost, PingWithHugeReplyTimesIsPosted) {
  TempDir work;
  // A one followed by 308 zeros is 1e308, still below the largest double of about 1.8e308. Adding
  // two such values overflows to infinity.
  const std::string huge = "1" + std::string(308, '0');
  ASSERT_FALSE(writeFile(work.file("ping.txt"),
                         "64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=" + huge +
                             " ms\n64 bytes from 192.0.2.1: icmp_seq=2 ttl=64 time=" + huge +
                             " ms\n\n3 packets transmitted, 2 received, 33.3333% packet loss, time 2003ms\n",
                         0600));
  // Supplies the sample as the tool's output and has to stay in scope until runPing has returned.
  test::FakeTool fake({.stdoutSample = work.file("ping.txt")});
  const pingResult ping = runPing("192.0.2.1", "public", "system");
  // Confirms that the record was built from the sample and not from a real ping.
  ASSERT_TRUE(fake.ran());
  Json report = sampleReport();
  report["results"][0]["pings"] = Json::array({toJSON(ping)});

  const size_t before = received("runs.sqlite").size();
  std::vector<std::string> lines;
  int status = postReport([&](const std::string& l) { lines.push_back(l); }, report,
                          reportPost{runsURL("localhost", port_), 25, ok(work.file("unsent"))});
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(startsWith(lines[0], "Gespeichert (Lauf-ID ")) << lines[0];
  std::vector<std::string> got = received("runs.sqlite");
  ASSERT_EQ(got.size(), before + 1);
  // Parsed from the bytes the portal stored, so the checks below cover the encoding as well as the
  // record.
  Result<Json> sent = parseJSON(got.back());
  ASSERT_TRUE(sent.ok()) << sent.err.text;
  const Json& posted = sent.value["results"][0]["pings"][0];
  EXPECT_EQ(posted["recv"], 2);
  // The mean of two equal times is that time, here 1e308, although their plain sum is infinite.
  // The exact comparison is intended.
  EXPECT_EQ(posted["avg_ms"], 1e308);
}

// A folder that cannot be made or written, or no user cache directory at all: one line that
// says so, and the run still ends with 1.
TEST_F(ReportPost, UnwritableFolderGivesOneLine) {
  TempDir work;
  // A plain file takes the name the folder needs, so making the folder fails both at that path and
  // below it. This does not rest on permissions, so it also holds for a privileged user.
  ASSERT_FALSE(writeFile(work.file("unsent"), "a file where the folder belongs", 0600));
  ASSERT_FALSE(makeDirs(work.file("full"), 0700));
  struct Row {
    const char* name;
    Result<std::string> dir;
    // Compared as a prefix, so the second row can leave the system's own error text open.
    std::string line;
  } rows[] = {
      {"a file in the folder's place", ok(work.file("unsent")),
       "Bericht nicht gespeichert: mkdir " + work.file("unsent") + ": not a directory"},
      {"below a file", ok(work.file("unsent/sub")), "Bericht nicht gespeichert: mkdir " + work.file("unsent") + ": "},
      {"no user cache directory", fail<std::string>("neither $XDG_CACHE_HOME nor $HOME are defined"),
       "Bericht nicht gespeichert: neither $XDG_CACHE_HOME nor $HOME are defined"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> lines;
    int status = postReport([&](const std::string& l) { lines.push_back(l); }, sampleReport(),
                            reportPost{runsURL("127.0.0.1", port_), 25, r.dir});
    EXPECT_EQ(status, 1);
    // Failing to keep the report replaces the second line and adds no third; the status stays 1.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines[0], "Fehler: Portal: ")) << lines[0];
    EXPECT_TRUE(startsWith(lines[1], r.line)) << lines[1];
  }
}

}  // namespace
}  // namespace zel
