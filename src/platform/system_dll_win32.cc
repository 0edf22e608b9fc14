#include "platform/system_dll_win32.h"

#include <deque>
#include <mutex>
#include <string>

#include "platform/wide_win32.h"

namespace zel {
namespace {

// Null until replaced: the delay-load hook may run before this file's dynamic initialisation
// (a static constructor of another file calling a delay-loaded function), so the defaults are
// taken at the call, not from an initialiser.
systemDllCalls* gCalls = nullptr;

HMODULE callLoad(LPCWSTR name, DWORD flags) {
  return gCalls ? gCalls->LoadLibraryExW(name, nullptr, flags) : ::LoadLibraryExW(name, nullptr, flags);
}

UINT callSystemDir(LPWSTR buf, UINT size) {
  return gCalls ? gCalls->GetSystemDirectoryW(buf, size) : ::GetSystemDirectoryW(buf, size);
}

}  // namespace

systemDllCalls setSystemDllCalls(const systemDllCalls& calls) {
  static systemDllCalls held;
  systemDllCalls old = gCalls ? *gCalls : systemDllCalls{};
  held = calls;
  gCalls = &held;
  return old;
}

std::wstring systemDllPath(const wchar_t* name) {
  wchar_t dir[MAX_PATH + 1];
  const UINT n = callSystemDir(dir, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return L"";
  std::wstring path(dir, n);
  if (path.back() != L'\\') path += L'\\';
  return path + name;
}

HMODULE loadSystemDll(const wchar_t* name) {
  // LOAD_LIBRARY_SEARCH_SYSTEM32: "%windows%\system32 is searched for the DLL and its
  // dependencies", nothing else.
  if (HMODULE m = callLoad(name, LOAD_LIBRARY_SEARCH_SYSTEM32)) return m;
  // Before KB2533623, Windows 7 refuses the flag with ERROR_INVALID_PARAMETER. A full path is
  // then the only way that involves no search for the DLL itself; LOAD_WITH_ALTERED_SEARCH_PATH
  // makes the search for its dependencies start in the DLL's own folder (the system folder)
  // in place of the program's.
  if (::GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  const std::wstring path = systemDllPath(name);
  if (path.empty()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  return callLoad(path.c_str(), LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE loadDelayedSystemDll(const char** dllName) {
  if (!dllName || !*dllName) return nullptr;
  const std::wstring name = widen(*dllName);
  HMODULE m = loadSystemDll(name.c_str());
  if (m) return m;
  // Left null, the helper would call LoadLibraryA with the bare name, which searches the
  // program's folder. The helper reads the name again after this hook, so it gets the full
  // path instead: the file in the system folder or a failure, never a planted one. The texts
  // live as long as the process, as the helper's name does.
  const std::wstring path = systemDllPath(name.c_str());
  if (path.empty()) return nullptr;
  // The helper takes an ANSI name. A character of the folder's name that the ANSI code page
  // lacks becomes "?", which no file name may hold: the load then fails, as it should.
  const int n = ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return nullptr;
  static std::mutex mu;
  static auto* kept = new std::deque<std::string>;  // a deque never moves its members
  std::lock_guard<std::mutex> lock(mu);
  std::string& full = kept->emplace_back(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, full.data(), n, nullptr, nullptr);
  *dllName = full.c_str();
  return nullptr;
}

namespace {
std::mutex gToolDirMu;
std::string* gToolDir = nullptr;
}  // namespace

std::string systemToolDir() {
  {
    std::lock_guard<std::mutex> lock(gToolDirMu);
    if (gToolDir && !gToolDir->empty()) return *gToolDir;
  }
  wchar_t dir[MAX_PATH + 1];
  const UINT n = ::GetSystemDirectoryW(dir, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return "";
  return narrow(std::wstring_view(dir, n));
}

void setSystemToolDirForTests(const std::string& dir) {
  std::lock_guard<std::mutex> lock(gToolDirMu);
  if (!gToolDir) gToolDir = new std::string;
  *gToolDir = dir;
}

}  // namespace zel
