// Prints the Windows clipboard's text (CF_UNICODETEXT) as UTF-8 on standard output, byte for
// byte (no line-end translation), for the window tests under Wine. Exit code 1 when the
// clipboard holds no text or cannot be opened.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  // Another program may hold the clipboard for a moment: a few tries, 50 ms apart.
  bool open = false;
  for (int i = 0; i < 40 && !(open = ::OpenClipboard(nullptr)); ++i) ::Sleep(50);
  if (!open) return 1;
  HANDLE h = ::GetClipboardData(CF_UNICODETEXT);
  const wchar_t* w = h ? static_cast<const wchar_t*>(::GlobalLock(h)) : nullptr;
  if (!w) {
    ::CloseClipboard();
    return 1;
  }
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  ::GlobalUnlock(h);
  ::CloseClipboard();
  if (!out.empty()) out.pop_back();  // the terminating NUL
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
