#include <windows.h>

#include "base/text.h"
#include "platform/tool_text.h"
#include "platform/tool_text_win32.h"
#include "platform/wide_win32.h"

namespace zel {

bool childGetsOwnConsole(const ProcessSpec& req) {
  return req.hideWindow || ::GetConsoleWindow() == nullptr;
}

unsigned childOutputCodePage(const ProcessSpec& req) {
  // "Console Code Pages": each console has an output code page, with which the console tools
  // (ping, tracert, cmd) also turn their text into bytes when their output is redirected. A
  // console made for the child starts with the system's OEM code page; a shared one has
  // whatever its owner set (GetConsoleOutputCP gives 0 only when there is no console).
  if (!childGetsOwnConsole(req)) {
    if (UINT cp = ::GetConsoleOutputCP()) return cp;
  }
  return ::GetOEMCP();
}

std::string textFromCodePage(std::string_view bytes, unsigned codePage) {
  if (bytes.empty() || isValidUTF8(bytes)) return std::string(bytes);
  if (codePage == CP_UTF8) return dropInvalidUTF8(bytes);
  // The whole capture at once: a double-byte character (932, 936, 949) never falls apart
  // between two reads. MultiByteToWideChar fails for a code page the system lacks.
  int n = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return dropInvalidUTF8(bytes);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return narrow(wide);
}

std::string toolOutputText(const ProcessSpec& req, std::string_view bytes) {
  return textFromCodePage(bytes, childOutputCodePage(req));
}

}  // namespace zel
