#include "platform/process.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/support.h"

namespace zel {
namespace {

using std::chrono::milliseconds;

ProcessResult sh(const std::string& script, milliseconds deadline = milliseconds(10000), bool merge = false,
                 const std::string& dir = "") {
  ProcessSpec s;
  s.program = "sh";
  s.args = {"-c", script};
  s.deadline = deadline;
  s.mergeOutput = merge;
  s.workDir = dir;
  return runProcess(s);
}

TEST(Process, CapturesStreamsApartOrMerged) {
  ProcessResult r = sh("printf out; printf err >&2");
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.runError);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
  r = sh("printf a; printf b >&2; printf c", milliseconds(10000), true);
  EXPECT_EQ(r.out, "abc");
  EXPECT_EQ(r.err, "");
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
  ProcessSpec s;
  s.program = "printf";
  s.args = {"%s|", "a b", "; rm -rf /", "$HOME", "`id`"};
  ProcessResult r = runProcess(s);
  EXPECT_EQ(r.out, "a b|; rm -rf /|$HOME|`id`|");  // no shell in between
}

TEST(Process, ErrorTexts) {
  EXPECT_EQ(sh("exit 3").runError.text, "exit status 3");
  EXPECT_EQ(sh("exit 3").exitCode, 3);
  ProcessSpec missing;
  missing.program = "zel-no-such-tool";
  ProcessResult r = runProcess(missing);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.runError.text, "exec: \"zel-no-such-tool\": executable file not found in $PATH");
  missing.program = "";
  EXPECT_TRUE(runProcess(missing).runError);
  missing.program = "/nonexistent/tool";
  EXPECT_EQ(runProcess(missing).runError.text, "fork/exec /nonexistent/tool: no such file or directory");
  EXPECT_EQ(exitStatusText(1), "exit status 1");
  EXPECT_EQ(exitStatusText(65535), "exit status 65535");
  EXPECT_EQ(exitStatusText(0xC0000135UL), "exit status 0xc0000135");
}

TEST(Process, DeadlineKillsTheWholeGroupAndKeepsOutput) {
  // The grandchild holds the pipe open; killing only the shell would leave the read hanging.
  ProcessResult r = sh("printf early; sleep 30 & sleep 30", milliseconds(300));
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.out, "early");
  EXPECT_EQ(r.runError.text, "signal: killed");
  // A child that closes its output but goes on running is still bound by the deadline.
  r = sh("exec >/dev/null 2>&1; sleep 30", milliseconds(300));
  EXPECT_TRUE(r.timedOut);
}

TEST(Process, WorkingDirectory) {
  test::TempDir dir;
  ProcessResult r = sh("pwd", milliseconds(5000), false, dir.path);
  EXPECT_EQ(r.out, dir.path + "\n");
  r = sh("pwd", milliseconds(5000), false, dir.path + "/missing");
  EXPECT_FALSE(r.started);
  EXPECT_NE(r.runError.text.find("chdir"), std::string::npos);
}

TEST(Process, LookPath) {
  EXPECT_EQ(lookPath("sh").substr(0, 1), "/");
  EXPECT_EQ(lookPath("zel-no-such-tool"), "");
  test::TempDir dir;
  ASSERT_FALSE(writeFile(dir.file("tool"), "#!/bin/sh\n", 0600));  // not executable
  test::ScopedEnv path("PATH", dir.path);
  EXPECT_EQ(lookPath("tool"), "");
}

}  // namespace
}  // namespace zel
