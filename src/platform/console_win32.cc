#include "platform/console_win32.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/console.h"
#include "platform/wide_win32.h"

namespace zel {
namespace {

// Console text converted to UTF-8 but not yet handed out: the final wait reads one byte at a
// time, so one typed line is given out over many calls.
struct PendingInput {
  std::mutex mu;
  std::string bytes;
  wchar_t held = 0;
};

PendingInput& pendingInput() {
  static PendingInput p;
  return p;
}

// The console belongs to the shell that started us: its code pages are put back at exit.
UINT savedInputCP = 0;
UINT savedOutputCP = 0;

void restoreCodePages() {
  if (savedOutputCP) ::SetConsoleOutputCP(savedOutputCP);
  if (savedInputCP) ::SetConsoleCP(savedInputCP);
}

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Points the C stream and the Windows standard handle at the console device.
void reconnect(DWORD id, FILE* stream, const wchar_t* device, const wchar_t* mode) {
  if (!::_wfreopen(device, mode, stream)) return;
  intptr_t h = ::_get_osfhandle(::_fileno(stream));
  if (h != -1) ::SetStdHandle(id, reinterpret_cast<HANDLE>(h));
}

}  // namespace

StdHandleUse stdHandleUse(HANDLE h, DWORD fileType) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return StdHandleUse::reconnect;
  switch (fileType) {
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
    case FILE_TYPE_CHAR:
      return StdHandleUse::keep;
    default:  // FILE_TYPE_UNKNOWN: a stale value, such as the console pseudo-handles of Windows 7
      return StdHandleUse::reconnect;
  }
}

std::string consoleChunkToUtf8(std::wstring_view chunk, wchar_t* held) {
  std::wstring w;
  if (*held) w += *held;
  *held = 0;
  w.append(chunk);
  if (!w.empty() && isHighSurrogate(w.back())) {
    *held = w.back();
    w.pop_back();
  }
  return narrow(w);
}

long readConsoleUtf8(HANDLE in, char* buf, unsigned long n) {
  PendingInput& p = pendingInput();
  std::lock_guard<std::mutex> g(p.mu);
  while (p.bytes.empty()) {
    wchar_t w[1024];
    DWORD got = 0;
    if (!::ReadConsoleW(in, w, 1024, &got, nullptr) || got == 0) return 0;
    // Ctrl+Z typed at the start of a line ends the input, as the C runtime reads a console.
    if (w[0] == 0x1A && p.held == 0) return 0;
    p.bytes = consoleChunkToUtf8(std::wstring_view(w, got), &p.held);
  }
  size_t k = std::min<size_t>(n, p.bytes.size());
  std::memcpy(buf, p.bytes.data(), k);
  p.bytes.erase(0, k);
  return static_cast<long>(k);
}

void attachConsole() {
  const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE before[3];
  bool need[3];
  bool any = false;
  // Decided before attaching: afterwards a stale handle value might happen to name a handle
  // of the console, and a redirection of the parent's must not be lost.
  for (int i = 0; i < 3; ++i) {
    before[i] = ::GetStdHandle(ids[i]);
    DWORD type =
        (before[i] && before[i] != INVALID_HANDLE_VALUE) ? ::GetFileType(before[i]) : FILE_TYPE_UNKNOWN;
    need[i] = stdHandleUse(before[i], type) == StdHandleUse::reconnect;
    any = any || need[i];
  }
  bool haveConsole = ::AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  // ERROR_ACCESS_DENIED: the process has a console already (a console build, a test run).
  if (!haveConsole && ::GetLastError() == ERROR_ACCESS_DENIED) haveConsole = true;
  if (!haveConsole && any) {
    // Started without a console (from Explorer, say): prompts and the final wait need one
    // to be seen, so a console of its own is opened. Its handles must not replace the
    // redirections that stay.
    haveConsole = ::AllocConsole() != 0;
    for (int i = 0; i < 3; ++i)
      if (!need[i]) ::SetStdHandle(ids[i], before[i]);
  }
  if (haveConsole) {
    if (need[0]) reconnect(STD_INPUT_HANDLE, stdin, L"CONIN$", L"r");
    if (need[1]) reconnect(STD_OUTPUT_HANDLE, stdout, L"CONOUT$", L"w");
    if (need[2]) reconnect(STD_ERROR_HANDLE, stderr, L"CONOUT$", L"w");
    // writeStdout hands text to the console as UTF-16, which shows right under any code
    // page. UTF-8 as the code page covers what is written as bytes all the same (stderr,
    // the C library); Windows 10 1809 and later show such UTF-8 correctly.
    savedOutputCP = ::GetConsoleOutputCP();
    savedInputCP = ::GetConsoleCP();
    if (savedOutputCP || savedInputCP) {
      ::SetConsoleOutputCP(CP_UTF8);
      ::SetConsoleCP(CP_UTF8);
      std::atexit(restoreCodePages);
    }
  }
  // Text mode would turn each "\n" into "\r\n" in files and pipes as well.
  for (FILE* s : {stdin, stdout, stderr}) {
    int fd = ::_fileno(s);
    if (fd >= 0) ::_setmode(fd, _O_BINARY);
  }
}

void writeStdout(std::string_view text) {
  std::fflush(stdout);  // what went through the C stream comes first
  HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (h && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR) {
    const std::wstring w = widen(text);
    size_t done = 0;
    while (done < w.size()) {
      // Older consoles refuse very large single writes; a surrogate pair is never split.
      size_t chunk = std::min<size_t>(w.size() - done, 8192);
      if (chunk < w.size() - done && isHighSurrogate(w[done + chunk - 1])) --chunk;
      DWORD put = 0;
      if (!::WriteConsoleW(h, w.data() + done, static_cast<DWORD>(chunk), &put, nullptr) || put == 0) break;
      done += put;
    }
    // A character device that is not a console (NUL, a serial port) refuses at once and
    // takes the bytes below instead.
    if (done > 0 || w.empty()) return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zel
