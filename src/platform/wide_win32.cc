/*
 * Converts text between UTF-8 and UTF-16 in two passes, one to measure and one to fill, and uses
 * that to turn Windows error codes into UTF-8 messages.
 */
#include "platform/wide_win32.h"

#include <windows.h>

#include "base/text.h"

namespace zel {

std::wstring widen(std::string_view utf8) {
  // The API treats a source length of zero as an error, so empty text returns early.
  if (utf8.empty()) return {};
  // Without MB_ERR_INVALID_CHARS invalid sequences turn into U+FFFD instead of failing.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                nullptr, nullptr);
  // The length is passed explicitly, so n counts no terminator: the surrogate pair of U+1F600
  // gives n = 4.
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::string winErrorText(unsigned long code) {
  wchar_t* msg = nullptr;
  // The system allocates the buffer and stores its address in msg, hence the cast; LocalFree
  // releases it below.
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
  if (n == 0 || !msg) {
    // English text not installed: the system's language, then the bare number.
    n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                             FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
  }
  std::string text;
  if (n != 0 && msg) text = narrow(std::wstring_view(msg, n));
  if (msg) ::LocalFree(msg);
  // The line break has to go before the period is last: "Access is denied.\r\n" ends as "access is
  // denied".
  text = trim(text);
  while (!text.empty() && text.back() == '.') text.pop_back();
  if (text.empty()) return "windows error " + std::to_string(code);
  return toLower(text);
}

}  // namespace zel
