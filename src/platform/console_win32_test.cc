#include "platform/console_win32.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/os.h"

namespace zel {
namespace {

TEST(WinConsole, WhichStandardHandlesAreConnected) {
  HANDLE some = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x44));
  struct Case {
    HANDLE h;
    DWORD type;
    StdHandleUse want;
  };
  const Case cases[] = {
      {nullptr, FILE_TYPE_UNKNOWN, StdHandleUse::reconnect},               // started without handles
      {INVALID_HANDLE_VALUE, FILE_TYPE_UNKNOWN, StdHandleUse::reconnect},  //
      {some, FILE_TYPE_UNKNOWN, StdHandleUse::reconnect},                  // stale: no longer names anything
      {some, FILE_TYPE_DISK, StdHandleUse::keep},                          // "> out.txt"
      {some, FILE_TYPE_PIPE, StdHandleUse::keep},                          // "| findstr", a script's pipe
      {some, FILE_TYPE_CHAR, StdHandleUse::keep},                          // "< NUL", or the parent's console
  };
  for (const Case& c : cases) EXPECT_EQ(stdHandleUse(c.h, c.type), c.want) << c.h << " type " << c.type;
}

TEST(WinConsole, TypedTextBecomesUtf8AcrossReads) {
  wchar_t held = 0;
  EXPECT_EQ(consoleChunkToUtf8(L"Gr\u00fc\u00dfe\r\n", &held), "Grüße\r\n");
  EXPECT_EQ(held, 0);
  // U+1F600 arrives as a surrogate pair split over two reads.
  EXPECT_EQ(consoleChunkToUtf8(std::wstring(L"a") + wchar_t(0xD83D), &held), "a");
  EXPECT_EQ(held, 0xD83D);
  EXPECT_EQ(consoleChunkToUtf8(std::wstring(1, wchar_t(0xDE00)) + L"\r\n", &held), "\xF0\x9F\x98\x80\r\n");
  EXPECT_EQ(held, 0);
}

// The console the test runs in, if any (a pseudo-terminal under Wine): typed keys are read
// back as UTF-8 a byte at a time (as the final wait reads), Ctrl+Z ends the input, and written
// text shows as its characters whatever the console's code page.
struct OwnConsole : ::testing::Test {
  void SetUp() override {
    oldIn = ::GetStdHandle(STD_INPUT_HANDLE);
    oldOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
    oldCP = ::GetConsoleOutputCP();
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !::GetConsoleMode(in, &mode) ||
        !::GetConsoleMode(out, &mode))
      GTEST_SKIP() << "not run in a console";
    ::SetStdHandle(STD_INPUT_HANDLE, in);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
  }
  void TearDown() override {
    ::SetStdHandle(STD_INPUT_HANDLE, oldIn);
    ::SetStdHandle(STD_OUTPUT_HANDLE, oldOut);
    if (oldCP) ::SetConsoleOutputCP(oldCP);
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  }
  void type(const std::wstring& keys) {
    std::vector<INPUT_RECORD> recs;
    for (wchar_t c : keys) {
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent.bKeyDown = TRUE;
      r.Event.KeyEvent.wRepeatCount = 1;
      r.Event.KeyEvent.uChar.UnicodeChar = c;
      r.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
      recs.push_back(r);
    }
    DWORD n = 0;
    ASSERT_TRUE(::WriteConsoleInputW(in, recs.data(), static_cast<DWORD>(recs.size()), &n));
  }
  HANDLE oldIn = nullptr, oldOut = nullptr;
  UINT oldCP = 0;
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
};

TEST_F(OwnConsole, ReadsTypedLinesAsUtf8) {
  type(L"Gr\u00fc\u00dfe \u03a9\r");
  std::string got;
  char c;
  while (got.find('\n') == std::string::npos && readStdin(&c, 1) == 1) got += c;
  EXPECT_EQ(got, "Grüße Ω\r\n");
  type(L"\x1a\r");
  EXPECT_EQ(readStdin(&c, 1), 0);
}

TEST_F(OwnConsole, WritesCharactersWhateverTheCodePage) {
  ::SetConsoleOutputCP(437);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(out, &info));
  writeStdout(
      "Gr\xc3\xbc\xc3\x9f"
      "e-\xce\xa9-\xe2\x82\xac\n");
  wchar_t shown[9] = {};
  DWORD n = 0;
  ASSERT_TRUE(::ReadConsoleOutputCharacterW(out, shown, 9, info.dwCursorPosition, &n));
  EXPECT_EQ(std::wstring(shown, n), L"Gr\u00fc\u00dfe-\u03a9-\u20ac");
}

}  // namespace
}  // namespace zel
