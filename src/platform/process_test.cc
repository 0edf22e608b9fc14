#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/support.h"

namespace zel {
namespace {

using std::chrono::milliseconds;

// A tool that leaves a process running in its group: it writes "TOOL GRANDCHILD" (the pids) to
// `pids` and then waits for the grandchild.
const char* const kTreeScript =
    "sleep 300 >/dev/null 2>&1 & echo \"$$ $!\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"; wait";

ProcessResult runTree(const std::string& pids, milliseconds deadline) {
  ProcessSpec s;
  s.program = "sh";
  s.args = {"-c", kTreeScript, pids};
  s.deadline = deadline;
  return runProcess(s);
}

// The pids a tree started by runTree wrote, once the file is there (empty after 30 s: a hang,
// not a loaded machine).
std::vector<pid_t> waitForPids(const std::string& file) {
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in(file);
    pid_t a = 0, b = 0;
    if (in >> a >> b) return {a, b};
    std::this_thread::sleep_for(milliseconds(10));
  }
  return {};
}

// A process that is gone or has only its exit status left (a zombie waiting for whichever
// process adopted it).
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  return stat.empty() || close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

// True once every pid has ended; false after 30 s (a process that was left running, not a
// loaded machine).
bool allEnded(const std::vector<pid_t>& pids) {
  for (int i = 0; i < 3000; ++i) {
    bool all = true;
    for (pid_t p : pids) all = all && ended(p);
    if (all) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

// Kills what a failed check left behind, so it cannot outlast the test.
struct KillAtEnd {
  std::vector<pid_t> pids;
  ~KillAtEnd() {
    for (pid_t p : pids) ::kill(p, SIGKILL);
  }
};

// This test binary, started again with ZEL_TEST_EXIT_HELPER set, plays a program whose probe
// is running when it ends, before any test runs: it starts runTree on a thread, waits until the
// tree stands, and then ends as told: "exit" returns through exit(), "abandon" takes the
// window's way out (endRunningChildren, then _Exit), "signal" waits to be ended by a signal.
[[noreturn]] void exitHelper(const std::string& mode, const std::string& pids) {
  endChildrenOnExit();
  std::thread([pids] { runTree(pids, milliseconds(0)); }).detach();
  if (waitForPids(pids).empty()) std::_Exit(3);
  if (mode == "exit") std::exit(0);
  if (mode == "abandon") {
    endRunningChildren();
    std::_Exit(0);
  }
  for (int i = 0; i < 600; ++i) std::this_thread::sleep_for(milliseconds(100));
  std::_Exit(4);
}

const bool kIsExitHelper = [] {
  const char* mode = std::getenv("ZEL_TEST_EXIT_HELPER");
  const char* pids = std::getenv("ZEL_TEST_EXIT_PIDS");
  if (mode && pids) exitHelper(mode, pids);
  return false;
}();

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

// The numbers of this process's descriptors above 2 that a child inherits (no close-on-exec).
std::string inheritableAbove2() {
  std::string out;
  for (int fd = 3; fd < 1024; ++fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags != -1 && !(flags & FD_CLOEXEC)) out += " " + std::to_string(fd);
  }
  return out;
}

// The open descriptors of a tool, which it prints itself: the three standard ones, and
// nothing of the runner's (/dev/null, the pipes) besides.
TEST(Process, ToolGetsOnlyItsStandardDescriptors) {
  ProcessSpec s;
  s.program = test::binaryDir() + "/tests/zel_std_fds_child";
  s.args = {"fds"};
  s.deadline = milliseconds(20000);
  for (bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merged" : "apart");
    s.mergeOutput = merge;
    ProcessResult r = runProcess(s);
    EXPECT_FALSE(r.runError) << r.runError.text;
    EXPECT_EQ(r.out, "0 1 2" + inheritableAbove2() + "\n");
  }
}

// A program started with standard descriptors closed (as a service or a scheduled task may
// start it) still gets its tools' output whole, and its tools get their three descriptors.
TEST(Process, StartWithStandardDescriptorsClosed) {
  struct Row {
    const char* name;
    std::string closed;  // shell redirections
    bool settled;        // the program settles its start as the product's main does
    std::string own;     // the program's own descriptors when it runs the tool
  } rows[] = {
      {"input and output closed", "<&- >&-", false, "2"},
      {"all three closed", "<&- >&- 2>&-", false, ""},
      {"all three closed, start settled", "<&- >&- 2>&-", true, "0 1 2"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::TempDir dir;
    const std::string report = dir.file("report");
    ASSERT_EQ(test::run({"sh", "-c", "exec \"$0\" run \"$1\" $2 " + r.closed,
                         test::binaryDir() + "/tests/zel_std_fds_child", report, r.settled ? "start" : ""}),
              0);
    EXPECT_EQ(test::slurp(report), "own=" + r.own + "\nout=0 1 2\nerr=\nerror=\n");
  }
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
  // The deadline leaves the shell time to print first, also on a loaded machine.
  ProcessResult r = sh("printf early; sleep 30 & sleep 30", milliseconds(3000));
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.out, "early");
  EXPECT_EQ(r.runError.text, "signal: killed");
  // A child that closes its output but goes on running is still bound by the deadline.
  r = sh("exec >/dev/null 2>&1; sleep 30", milliseconds(300));
  EXPECT_TRUE(r.timedOut);
}

// What a tool leaves running in its process group ends with the call, also when the tool
// itself exits normally.
TEST(Process, NothingOutlivesTheCall) {
  ProcessSpec s;
  s.program = "sh";
  s.args = {"-c", "sleep 300 >/dev/null 2>&1 & echo $!"};
  s.deadline = milliseconds(10000);
  ProcessResult r = runProcess(s);
  EXPECT_FALSE(r.runError) << r.runError.text;
  pid_t left = std::atoi(r.out.c_str());
  ASSERT_GT(left, 0);
  KillAtEnd guard{{left}};
  EXPECT_TRUE(allEnded({left}));
}

// The window's way out while a probe runs: the tool and what it started end, and the waiting
// call returns.
TEST(Process, EndRunningChildrenEndsTheTree) {
  test::TempDir dir;
  std::string pidFile = dir.file("pids");
  ProcessResult r;
  // The deadline only bounds the test should the tree survive.
  std::thread t([&] { r = runTree(pidFile, milliseconds(20000)); });
  std::vector<pid_t> pids = waitForPids(pidFile);
  KillAtEnd guard{pids};
  endRunningChildren();
  t.join();
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.runError.text, "signal: killed");
  EXPECT_TRUE(allEnded(pids));
}

// Every way out of the program ends the running tool together with what it started: exit(),
// the window's abandoning exit, and the signals of Ctrl+C, a closed terminal and a TERM.
TEST(Process, EveryWayOutEndsTheTree) {
  struct Case {
    const char* mode;
    int signal;  // sent once the tree stands; 0: the helper ends by itself
  } cases[] = {{"exit", 0}, {"abandon", 0}, {"signal", SIGTERM}, {"signal", SIGINT}, {"signal", SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.signal));
    test::TempDir dir;
    std::string pidFile = dir.file("pids");
    pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
      ::setenv("ZEL_TEST_EXIT_HELPER", c.mode, 1);
      ::setenv("ZEL_TEST_EXIT_PIDS", pidFile.c_str(), 1);
      ::execl("/proc/self/exe", "process_exit_helper", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::vector<pid_t> pids = waitForPids(pidFile);
    KillAtEnd guard{pids};
    guard.pids.push_back(helper);
    ASSERT_EQ(pids.size(), 2u);
    if (c.signal) ::kill(helper, c.signal);
    int status = 0;
    pid_t w = 0;
    for (int i = 0; i < 3000 && (w = ::waitpid(helper, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(milliseconds(10));
    ASSERT_EQ(w, helper) << "the helper did not end";
    guard.pids.pop_back();
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(allEnded(pids));
  }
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
