/*
 * Runs the Windows implementation of os.h against the live system: environment values, account and
 * host facts, and standard input fed from a pipe. The variable and the standard input handle
 * belong to the whole process, so the tests that change them set them back at their end.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/os.h"

namespace zel {
namespace {

TEST(WinEnvironment, ValuesArriveAsUtf8) {
  // Longer than getEnv's first buffer of 256: the call then reports 701 with the terminating zero,
  // and the second pass gets all 700.
  const std::wstring longValue(700, L'\u00e4');
  struct Case {
    const wchar_t* value;  // nullptr: unset
    std::string want;
  };
  const Case cases[] = {
      {L"Gr\u00fc\u00dfe-\u03a9-\u20ac", "Grüße-Ω-€"},
      {L"", ""},
      {nullptr, ""},
      {longValue.c_str(),
       [] {
         std::string s;
         for (int i = 0; i < 700; ++i) s += "ä";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ZEL_TEST_\u00c4", c.value));
    EXPECT_EQ(getEnv("ZEL_TEST_Ä"), c.want);
  }
  ::SetEnvironmentVariableW(L"ZEL_TEST_\u00c4", nullptr);
}

TEST(WinHost, AccountNameAndSystem) {
  Result<UserAccount> a = currentAccount();
  ASSERT_TRUE(a.ok()) << a.err.text;
  size_t slash = a.value.login.find('\\');
  ASSERT_NE(slash, std::string::npos) << a.value.login;
  EXPECT_GT(slash, 0u);
  EXPECT_LT(slash + 1, a.value.login.size());
  EXPECT_FALSE(hostName().empty());
  EXPECT_EQ(osName(), "windows");
  EXPECT_EQ(archName(), "amd64");
  EXPECT_TRUE(hasCmdInterpreter());
}

// Standard input from a pipe gives its bytes unchanged, "\r\n" included, and 0 once the
// writer is gone.
TEST(WinStdin, PipeBytesUnchangedThenEnd) {
  HANDLE r = nullptr, w = nullptr;
  ASSERT_TRUE(::CreatePipe(&r, &w, nullptr, 0));
  HANDLE old = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, r);
  // The literal is split because "\x9fe" would be read as one hex escape.
  const std::string sent =
      "3\r\nGr\xc3\xbc\xc3\x9f"
      "e\n";
  DWORD put = 0;
  ASSERT_TRUE(::WriteFile(w, sent.data(), static_cast<DWORD>(sent.size()), &put, nullptr));
  ::CloseHandle(w);
  std::string got;
  char buf[4];
  // The 11 bytes arrive as 4, 4 and 3, which cuts "ß" in two. With the write end closed, the
  // drained pipe ends the loop instead of blocking it.
  for (long n; (n = readStdin(buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(got, sent);
  EXPECT_EQ(readStdin(buf, sizeof buf), 0);
  ::SetStdHandle(STD_INPUT_HANDLE, old);
  ::CloseHandle(r);
}

}  // namespace
}  // namespace zel
