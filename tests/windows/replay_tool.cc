// Windows stand-in for ping.exe and tracert.exe where Wine has no such tool or cannot produce
// the wording (German output, console code pages): replays recorded output byte for byte.
//   FAKE_TOOL_STDOUT  file copied to standard output (FAKE_TOOL_STDOUT_PING, _TRACERT, ...:
//                     the same for the stand-in of that name alone, taking precedence)
//   FAKE_TOOL_STDERR  file copied to standard error
//   FAKE_TOOL_ARGS    file that receives the arguments, one per line (UTF-8)
//   FAKE_TOOL_HANG    "1": after the output, block until killed
//   FAKE_TOOL_GATE    a file: before the output, create FILE.waiting and wait until FILE
//                     exists (polled, at most 60 s), so a test holds the caller at this tool
//                     until it has done its part (FAKE_TOOL_GATE_TRACERT, ...: for that name)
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

// The variable for this stand-in's name (NAME_PING, ...) when set, else NAME itself.
std::wstring named(const std::wstring& name) {
  std::wstring v = env((name + L"_" + ownName()).c_str());
  return v.empty() ? env(name.c_str()) : v;
}

void passGate(const std::wstring& gate) {
  if (gate.empty()) return;
  HANDLE f = CreateFileW((gate + L".waiting").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  for (int i = 0; i < 600 && GetFileAttributesW(gate.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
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
  passGate(named(L"FAKE_TOOL_GATE"));
  copyTo(named(L"FAKE_TOOL_STDOUT"), GetStdHandle(STD_OUTPUT_HANDLE));
  copyTo(env(L"FAKE_TOOL_STDERR"), GetStdHandle(STD_ERROR_HANDLE));
  if (env(L"FAKE_TOOL_HANG") == L"1") Sleep(INFINITE);
  std::wstring code = named(L"FAKE_TOOL_EXIT");
  // An NTSTATUS such as 0xC0000428 is beyond int: ExitProcess takes the whole 32 bits.
  ExitProcess(code.empty() ? 0u : static_cast<UINT>(wcstoul(code.c_str(), nullptr, 0)));
}
