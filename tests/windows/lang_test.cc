// Windows probes on PCs in other display languages: ping, tracert and "cmd /c ver" are replayed
// from recorded output in the language's OEM code page (tests/windows/lang) by the stand-in
// tools, and read through the Windows code path. Each language runs in its own process, which
// Wine starts in that language's locale (LC_ALL), so GetOEMCP() is the language's code page.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/host_facts.h"
#include "base/text.h"
#include "platform/os.h"
#include "platform/system_dll_win32.h"
#include "probes/ping.h"
#include "probes/traceroute.h"
#include "support/lang_samples.h"

namespace zel {
namespace {

using test::LangPing;
using test::LangSet;
using test::LangTrace;
using test::ScopedEnv;

// Windows form of a path in the Linux tree (drive Z: under Wine).
std::string winPath(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

const LangSet* langSet(const std::string& language) {
  for (const LangSet& s : test::langSets())
    if (language == s.language) return &s;
  return nullptr;
}

void checkLanguage(const std::string& language) {
  const LangSet* found = langSet(language);
  ASSERT_NE(found, nullptr) << language;
  const LangSet& set = *found;
  // The condition under test: this process runs in the language's code page.
  ASSERT_EQ(::GetOEMCP(), set.codePage) << "Wine did not start in " << set.locale;

  // ping.exe, tracert.exe and cmd.exe stand-ins in place of the system folder's, from which
  // the program starts these three.
  struct ToolDir {
    explicit ToolDir(const std::string& dir) { setSystemToolDirForTests(dir); }
    ~ToolDir() { setSystemToolDirForTests(""); }
  } tools(winPath(test::binaryDir() + "/fake-tools/lang"));
  for (const LangPing& c : set.pings) {
    SCOPED_TRACE(c.file);
    ScopedEnv out("FAKE_TOOL_STDOUT_PING", winPath(test::langSample(c.file)));
    pingResult r = runPing("10.1.2.3", "private", "system");
    EXPECT_EQ(r.Sent, c.sent);
    EXPECT_EQ(r.Recv, c.recv);
    EXPECT_DOUBLE_EQ(r.LossPct, c.loss);
    EXPECT_EQ(r.OK, c.recv > 0);
    EXPECT_EQ(r.Error, c.recv > 0 ? "" : "kein Echo");
    ASSERT_EQ(r.AvgMs.has_value(), c.avg.has_value());
    if (c.avg) {
      EXPECT_DOUBLE_EQ(*r.AvgMs, *c.avg);
    }
  }
  for (const LangTrace& c : set.traces) {
    SCOPED_TRACE(c.file);
    ScopedEnv out("FAKE_TOOL_STDOUT_TRACERT", winPath(test::langSample(c.file)));
    traceResult r = runTraceroute("10.1.1.1");
    EXPECT_TRUE(r.OK) << r.Error;
    // The report's text is the tool's, letters and all.
    EXPECT_TRUE(startsWith(r.Raw, c.rawStart)) << r.Raw.substr(0, 120);
    ASSERT_EQ(r.Hops.size(), c.hops) << r.Raw;
    for (const traceHop& want : c.check) {
      SCOPED_TRACE("hop " + std::to_string(want.N));
      const traceHop& got = r.Hops.at(static_cast<size_t>(want.N - 1));
      EXPECT_EQ(got.N, want.N);
      EXPECT_EQ(got.Host, want.Host);
      EXPECT_EQ(got.RTTMs, want.RTTMs);
      EXPECT_EQ(got.Timeout, want.Timeout);
    }
  }
  if (set.verFile) {
    ScopedEnv out("FAKE_TOOL_STDOUT_CMD", winPath(test::langSample(set.verFile)));
    EXPECT_EQ(osVersion(), set.version);
  }
}

TEST(OtherLanguages, French) { checkLanguage("French"); }
TEST(OtherLanguages, Spanish) { checkLanguage("Spanish"); }
TEST(OtherLanguages, Polish) { checkLanguage("Polish"); }
TEST(OtherLanguages, Russian) { checkLanguage("Russian"); }
TEST(OtherLanguages, Chinese) { checkLanguage("Chinese"); }
TEST(OtherLanguages, Japanese) { checkLanguage("Japanese"); }

}  // namespace
}  // namespace zel
