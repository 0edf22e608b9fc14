// Loading the system's own DLLs from the system folder only. Windows looks for a DLL named
// without a path first in the program's folder (Downloads, a share, a USB stick), where anyone
// may have put a DLL of that name.
#pragma once

#include <windows.h>

#include <string>

namespace zel {

// The system DLL `name` (e.g. L"d3d11.dll"), from the system folder and nowhere else; null when
// it is not there (GetLastError tells why). Where LoadLibraryExW does not know
// LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 7 without update KB2533623), by its full path.
HMODULE loadSystemDll(const wchar_t* name);

// The full path of `name` in the system folder; empty when the folder is unknown.
std::wstring systemDllPath(const wchar_t* name);

// The delay-load helper's hook for dliNotePreLoadLibrary: loads the delay-loaded DLL through
// loadSystemDll, and points the helper's own fallback load at the DLL's full path in the
// system folder, so that it never searches for it either. `dllName` is DelayLoadInfo.szDll.
HMODULE loadDelayedSystemDll(const char** dllName);

// The folder the system's own tools (ping.exe, tracert.exe, cmd.exe) are started from, UTF-8:
// the system folder (GetSystemDirectoryW), or the folder a test set.
std::string systemToolDir();
// For tests that replay the tools' output in other languages; empty restores the system folder.
void setSystemToolDirForTests(const std::string& dir);

// The loader calls, replaceable by tests (a system without KB2533623 cannot be had otherwise).
struct systemDllCalls {
  HMODULE(WINAPI* LoadLibraryExW)(LPCWSTR name, HANDLE file, DWORD flags) = ::LoadLibraryExW;
  UINT(WINAPI* GetSystemDirectoryW)(LPWSTR buf, UINT size) = ::GetSystemDirectoryW;
};
// Sets the calls; returns the previous ones.
systemDllCalls setSystemDllCalls(const systemDllCalls& calls);

}  // namespace zel
