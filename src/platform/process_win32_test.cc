#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "base/text.h"
#include "platform/os.h"
#include "platform/process.h"
#include "platform/wide_win32.h"
#include "support/support.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The test child (tests/support/win_child.cc), built into the tests folder of the build tree.
#define NEED_CHILD()                                                       \
  const std::string child = test::binaryDir() + "/tests/zel_win_child.exe"; \
  ASSERT_TRUE(fs::exists(fs::path(widen(child)))) << child

ProcessResult runChild(const std::string& child, const std::vector<std::string>& args,
                       milliseconds deadline = milliseconds(20000), bool merge = false,
                       const std::string& dir = "") {
  ProcessSpec s;
  s.program = child;
  s.args = args;
  s.deadline = deadline;
  s.mergeOutput = merge;
  s.workDir = dir;
  return runProcess(s);
}

// A fresh folder whose name holds blanks and letters outside any code page.
struct WideTempDir {
  WideTempDir() {
    path = fs::temp_directory_path() / (L"zel proc ä☃日本 " + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                        std::to_wstring(counter++));
    fs::create_directories(path);
  }
  ~WideTempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string utf8() const { return narrow(path.wstring()); }
  fs::path path;
  static inline int counter = 0;
};

bool processGone(DWORD pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return true;
  // Termination is asynchronous: give it a moment to finish.
  bool gone = ::WaitForSingleObject(h, 5000) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return gone;
}

TEST(ProcessWin32, ArgumentsReachTheChildUnchanged) {
  NEED_CHILD();
  const std::vector<std::string> args = {"args", "plain", "a b", "", "tab\there", "say \"hi\"", "\"",
                                         "C:\\dir\\", "C:\\my dir\\", "\\\\server\\share\\", "back\\\"quote",
                                         "a\\\\b c", "ünï ☃ 日本 😀", "%PATH%", "^&|<>", "; rm -rf /"};
  std::string want;
  for (size_t i = 1; i < args.size(); ++i) want += args[i] + "\n";
  ProcessResult r = runChild(child, args);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.runError) << r.runError.text;
  EXPECT_EQ(r.out, want);

  // The program itself at a path with blanks and non-ASCII letters.
  WideTempDir dir;
  fs::path copy = dir.path / L"win child ☃.exe";
  fs::copy_file(fs::path(widen(child)), copy);
  r = runChild(narrow(copy.wstring()), args);
  EXPECT_FALSE(r.runError) << r.runError.text;
  EXPECT_EQ(r.out, want);
}

TEST(ProcessWin32, BothStreamsDrainAtOnceAndMerge) {
  NEED_CHILD();
  // Far beyond a pipe's buffer on both streams: reading one after the other would deadlock.
  const size_t n = 1 << 20;
  ProcessResult r = runChild(child, {"spew", std::to_string(n)});
  EXPECT_FALSE(r.timedOut);
  EXPECT_FALSE(r.runError) << r.runError.text;
  EXPECT_EQ(r.out.size(), n);
  EXPECT_EQ(r.err.size(), n);
  EXPECT_EQ(r.out.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(r.err.find_first_not_of('e'), std::string::npos);

  r = runChild(child, {"spew", "300000"}, milliseconds(20000), true);
  EXPECT_EQ(r.out.size(), 600000u);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), 'e'), 300000);
  EXPECT_EQ(r.err, "");
}

TEST(ProcessWin32, ExitStatuses) {
  NEED_CHILD();
  ProcessResult r = runChild(child, {"exit", "0"});
  EXPECT_FALSE(r.runError);
  EXPECT_EQ(r.exitCode, 0);
  r = runChild(child, {"exit", "3"});
  EXPECT_EQ(r.runError.text, "exit status 3");
  EXPECT_EQ(r.exitCode, 3);
  // The status of a process whose DLL is missing, in the hex form the DLL check looks for.
  r = runChild(child, {"exit", "0xC0000135"});
  EXPECT_EQ(r.runError.text, "exit status 0xc0000135");
  EXPECT_FALSE(r.timedOut);
}

TEST(ProcessWin32, DeadlineKillsTheWholeTreeAndKeepsOutput) {
  NEED_CHILD();
  // The grandchild shares the output pipe: killing only the child would leave the read hanging.
  auto start = Clock::now();
  // The deadline leaves the child time to start the grandchild and print its pid, also under
  // Wine on a loaded machine.
  ProcessResult r = runChild(child, {"spawn-grandchild"}, milliseconds(10000));
  auto took = Clock::now() - start;
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.runError.text, "exit status 1");
  // The grandchild sleeps 60 s: a read left waiting for it would take that long. The bound
  // leaves a loaded machine room for starting and ending the processes under Wine.
  EXPECT_LT(took, milliseconds(20000));
  ASSERT_FALSE(r.out.empty()) << "the child printed no grandchild";
  DWORD pid = static_cast<DWORD>(std::stoul(r.out));
  EXPECT_TRUE(processGone(pid)) << "grandchild " << pid << " still runs";

  // A child that closes its outputs but goes on running is still bound by the deadline.
  start = Clock::now();
  r = runChild(child, {"close-sleep", "60000"}, milliseconds(1000));
  EXPECT_TRUE(r.timedOut);
  EXPECT_LT(Clock::now() - start, milliseconds(20000));  // not the child's 60 s
}

TEST(ProcessWin32, WorkingDirectory) {
  NEED_CHILD();
  WideTempDir dir;
  ProcessResult r = runChild(child, {"cwd"}, milliseconds(20000), false, dir.utf8());
  EXPECT_EQ(r.out, dir.utf8() + "\n");
  r = runChild(child, {"cwd"}, milliseconds(20000), false, dir.utf8() + "\\missing");
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.runError.text.rfind("chdir " + dir.utf8() + "\\missing: ", 0), 0u) << r.runError.text;
}

TEST(ProcessWin32, NotFoundTexts) {
  ProcessSpec s;
  s.program = "zel-no-such-tool";
  ProcessResult r = runProcess(s);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.runError.text, "exec: \"zel-no-such-tool\": executable file not found in $PATH");
  s.program = "C:\\nonexistent\\tool.exe";
  EXPECT_EQ(runProcess(s).runError.text, "fork/exec C:\\nonexistent\\tool.exe: no such file or directory");
  s.program = "";
  EXPECT_TRUE(runProcess(s).runError);
}

TEST(ProcessWin32, LookPathUsesPathextButNotTheCurrentFolder) {
  NEED_CHILD();
  WideTempDir bin, cwd;
  fs::copy_file(fs::path(widen(child)), bin.path / L"zel-probe-tool.exe");
  fs::create_directory(bin.path / L"zel-dir-tool.exe");  // a folder is no program
  fs::copy_file(fs::path(widen(child)), cwd.path / L"zel-cwd-tool.exe");
  {
    test::ScopedEnv path("PATH", "C:\\nonexistent;;" + bin.utf8());
    test::ScopedEnv pathext("PATHEXT", ".COM;.EXE");
    EXPECT_EQ(lookPath("zel-probe-tool"), bin.utf8() + "\\zel-probe-tool.exe");
    EXPECT_EQ(lookPath("zel-probe-tool.exe"), bin.utf8() + "\\zel-probe-tool.exe");
    EXPECT_EQ(lookPath("zel-dir-tool"), "");
    ProcessSpec s;
    s.program = "zel-probe-tool";
    s.args = {"args", "x y"};
    EXPECT_EQ(runProcess(s).out, "x y\n");

    // Windows itself would look in the current folder first; a planted program must not win.
    wchar_t old[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, old);
    ASSERT_TRUE(::SetCurrentDirectoryW(cwd.path.c_str()));
    std::string found = lookPath("zel-cwd-tool");
    s.program = "zel-cwd-tool";
    ProcessResult r = runProcess(s);
    ::SetCurrentDirectoryW(old);
    EXPECT_EQ(found, "");
    EXPECT_FALSE(r.started);
  }
  EXPECT_NE(lookPath("cmd"), "");
}

// Another toolset's ping.exe (or tracert.exe, cmd.exe) earlier on PATH speaks another output
// format: the three are started from the system folder whatever PATH says.
TEST(ProcessWin32, SystemToolsComeFromTheSystemFolderNotFromPath) {
  NEED_CHILD();
  WideTempDir decoys;
  for (const wchar_t* name : {L"ping.exe", L"tracert.exe", L"cmd.exe"})
    fs::copy_file(fs::path(widen(child)), decoys.path / name);
  wchar_t sys[MAX_PATH + 1];
  const UINT n = ::GetSystemDirectoryW(sys, MAX_PATH + 1);
  ASSERT_GT(n, 0u);
  const std::string sysDir = narrow(std::wstring_view(sys, n));
  test::ScopedEnv path("PATH", decoys.utf8() + ";" + getEnv("PATH"));
  for (const char* tool : {"ping", "tracert", "cmd", "PING.EXE"}) {
    SCOPED_TRACE(tool);
    std::string base = toLower(tool);
    if (!endsWith(base, ".exe")) base += ".exe";
    const std::string inSystem = sysDir + "\\" + base;
    // Wine has no tracert.exe of its own: then there is none, and never the decoy.
    EXPECT_EQ(lookPath(tool), fs::is_regular_file(fs::path(widen(inSystem))) ? inSystem : "");
  }
  ProcessSpec s;
  s.program = "cmd";
  s.args = {"/c", "echo", "system"};
  ProcessResult r = runProcess(s);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(trim(r.out), "system");  // the decoy would have echoed its arguments
}

TEST(ProcessWin32, ConcurrentRunsDoNotHoldEachOthersPipes) {
  NEED_CHILD();
  // Children that run for seconds are started while short runs start on other threads. Had a
  // long child inherited a short run's pipe end, that short run would wait for it: seconds, up
  // to the 10 s the child sleeps.
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 4; ++i)
    sleepers.emplace_back([&] {
      for (int k = 0; k < 2; ++k) runChild(child, {"sleep", "10000"});
    });
  std::vector<Clock::duration> times(20);
  std::thread quick([&] {
    for (auto& t : times) {
      auto start = Clock::now();
      runChild(child, {"exit", "0"});
      t = Clock::now() - start;
    }
  });
  quick.join();
  for (auto& t : sleepers) t.join();
  // A start under Wine on a loaded machine takes up to a second or two; one held by a sleeper
  // takes longer.
  for (auto t : times) EXPECT_LT(t, milliseconds(6000));
}

}  // namespace
}  // namespace zel
