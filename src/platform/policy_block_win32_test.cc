#include "platform/policy_block_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "platform/wide_win32.h"
#include "support/support.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

unsigned long injectedError = 0;
unsigned long injectError(const std::string&) { return injectedError; }

// Puts the injection in place for one test and takes it away again, whatever the test does.
struct InjectedStart {
  explicit InjectedStart(unsigned long error) {
    injectedError = error;
    setProcessStartFault(&injectError);
  }
  ~InjectedStart() { setProcessStartFault(nullptr); }
};

std::string childPath() { return test::binaryDir() + "/tests/zel_win_child.exe"; }

// A refused CreateProcess: the runner's error is the German text with the file's full path;
// any other error keeps the runner's usual text.
TEST(PolicyBlock, RefusedStartIsToldInGerman) {
  const std::string child = childPath();
  ASSERT_TRUE(fs::exists(fs::path(widen(child)))) << child;
  struct Case {
    const char* name;
    unsigned long error;
    std::string want;
  } cases[] = {
      {"AppLocker or software restriction", 1260,
       "Programmstart von einer Richtlinie blockiert (AppLocker oder Softwareeinschränkung, Fehler 1260): " + child},
      {"App Control", 4551,
       "Programmstart von der Anwendungssteuerung blockiert (App Control oder Smart App Control, Fehler 4551): " + child},
      {"virus scanner", 225, "Programmstart vom Virenscanner blockiert (Fehler 225): " + child},
      {"invalid signature", 577,
       "Programmstart abgelehnt, die digitale Signatur ist ungültig (Fehler 577): " + child},
      {"not a policy error", ERROR_BAD_EXE_FORMAT, "fork/exec " + child + ": " + winErrorText(ERROR_BAD_EXE_FORMAT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InjectedStart inject(c.error);
    ProcessSpec s;
    s.program = child;
    s.args = {"exit", "0"};
    s.deadline = std::chrono::milliseconds(20000);
    ProcessResult r = runProcess(s);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.runError.text, c.want);
  }
}

// A child the loader ends for a blocked image or DLL: the status becomes the German text, every
// other status stays "exit status 0x…" (the missing-DLL status among them, which the throughput
// test reads itself).
TEST(PolicyBlock, BlockedChildIsToldInGerman) {
  const std::string child = childPath();
  ASSERT_TRUE(fs::exists(fs::path(widen(child)))) << child;
  const std::string dll = "DLL des Programms von einer Richtlinie blockiert (AppLocker oder Softwareeinschränkung, Status ";
  struct Case {
    const char* status;
    std::string want;
  } cases[] = {
      {"0xC0000428",
       "Programm oder eine seiner DLLs von der Codeintegrität abgelehnt (Signatur ungültig oder fehlend, Status "
       "0xc0000428): " + child},
      {"0xC0E90002",
       "Programm oder eine seiner DLLs von der Anwendungssteuerung blockiert (App Control, Status 0xc0e90002): " + child},
      {"0xC0000361", dll + "0xc0000361): " + child},
      {"0xC0000362", dll + "0xc0000362): " + child},
      {"0xC0000363", dll + "0xc0000363): " + child},
      {"0xC0000364", dll + "0xc0000364): " + child},
      {"0xC0000360", "exit status 0xc0000360"},
      {"0xC0000365", "exit status 0xc0000365"},
      {"0xC0000135", "exit status 0xc0000135"},
      {"3", "exit status 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ProcessSpec s;
    s.program = child;
    s.args = {"exit", c.status};
    s.deadline = std::chrono::milliseconds(20000);
    ProcessResult r = runProcess(s);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.runError.text, c.want);
  }
}

}  // namespace
}  // namespace zel
