// Windows stand-in for ping.exe and tracert.exe where Wine has no such tool or cannot produce
// the wording (German output, console code pages): replays recorded output byte for byte.
//   FAKE_TOOL_STDOUT  file copied to standard output (FAKE_TOOL_STDOUT_PING, _TRACERT, ...:
//                     the same for the stand-in of that name alone, taking precedence)
//   FAKE_TOOL_STDERR  file copied to standard error
//   FAKE_TOOL_ARGS    file that receives the arguments, one per line (UTF-8)
//   FAKE_TOOL_HANG    "1": after the output, block until killed
//   FAKE_TOOL_EXIT    exit status, decimal or 0x-hex (default 0; FAKE_TOOL_EXIT_IPERF3, ...: the
//                     same for the stand-in of that name alone, as for the output)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

std::wstring env(const wchar_t* name) {
  wchar_t buf[4096];
  DWORD n = GetEnvironmentVariableW(name, buf, 4096);
  return n > 0 && n < 4096 ? std::wstring(buf, n) : std::wstring();
}

void copyTo(const std::wstring& path, HANDLE out) {
  if (path.empty()) return;
  HANDLE in = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return;
  char buf[8192];
  DWORD got = 0, put = 0;
  while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) WriteFile(out, buf, got, &put, nullptr);
  CloseHandle(in);
}

std::string utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The stand-in's own name in capitals without ".exe" ("PING", "TRACERT").
std::wstring ownName() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p(buf, n < MAX_PATH ? n : 0);
  size_t slash = p.find_last_of(L"\\/");
  if (slash != std::wstring::npos) p.erase(0, slash + 1);
  size_t dot = p.rfind(L'.');
  if (dot != std::wstring::npos) p.erase(dot);
  for (wchar_t& c : p) c = static_cast<wchar_t>(towupper(c));
  return p;
}

}  // namespace

int main() {
  std::wstring argsFile = env(L"FAKE_TOOL_ARGS");
  if (!argsFile.empty()) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::string text;
    for (int i = 1; i < argc; ++i) text += utf8(argv[i]) + "\n";
    HANDLE f = CreateFileW(argsFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    if (f != INVALID_HANDLE_VALUE) {
      WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
      CloseHandle(f);
    }
  }
  std::wstring out = env((L"FAKE_TOOL_STDOUT_" + ownName()).c_str());
  copyTo(out.empty() ? env(L"FAKE_TOOL_STDOUT") : out, GetStdHandle(STD_OUTPUT_HANDLE));
  copyTo(env(L"FAKE_TOOL_STDERR"), GetStdHandle(STD_ERROR_HANDLE));
  if (env(L"FAKE_TOOL_HANG") == L"1") Sleep(INFINITE);
  std::wstring code = env((L"FAKE_TOOL_EXIT_" + ownName()).c_str());
  if (code.empty()) code = env(L"FAKE_TOOL_EXIT");
  // An NTSTATUS such as 0xC0000428 is beyond int: ExitProcess takes the whole 32 bits.
  ExitProcess(code.empty() ? 0u : static_cast<UINT>(wcstoul(code.c_str(), nullptr, 0)));
}
