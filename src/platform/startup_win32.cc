#include <windows.h>

#include <delayimp.h>
#include <openssl/crypto.h>

#include "platform/startup.h"
#include "platform/system_dll_win32.h"

// The executable's load configuration. Windows resolves a program's static imports before
// any of its code runs, and by default looks in the program's folder first. From Windows 10
// version 1607 on, the loader takes DependentLoadFlags (the field that this header still calls
// Reserved1) as the LOAD_LIBRARY_SEARCH_ flags for those imports ("/DEPENDENTLOADFLAG" of
// Microsoft's linker): System32 only, as secureProcessStart then rules for every later load.
// GNU ld does not point the image's load-configuration directory at this record by itself;
// the build does that after linking (cmake/windows_load_config.py), which finds it by name.
// It is in this file so that every program calling secureProcessStart links it; it must be
// filled at compile time, as the loader reads it before any code runs.
extern "C" {
extern const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used;
__attribute__((used)) constinit const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used = [] {
  IMAGE_LOAD_CONFIG_DIRECTORY64 c{};
  c.Size = sizeof c;
  c.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
  return c;
}();
}

namespace {

// mingw-w64's __delayLoadHelper2 asks this hook before it loads a delay-loaded DLL
// (dliNotePreLoadLibrary) and takes a module returned as that DLL. The system DLLs that the
// build delay-loads (cmake/windows_dll_rule.cmake) come from the system folder by this, also
// where SetDefaultDllDirectories is missing (Windows 7 without KB2533623). Defined here, in
// the file every program links for secureProcessStart, so that the linker takes it before the
// helper's empty default.
FARPROC WINAPI delayLoadHook(unsigned notify, PDelayLoadInfo info) {
  if (notify != dliNotePreLoadLibrary || !info) return nullptr;
  return reinterpret_cast<FARPROC>(zel::loadDelayedSystemDll(&info->szDll));
}

}  // namespace

extern "C" {
PfnDliHook __pfnDliNotifyHook2 = delayLoadHook;
}

namespace zel {

unsigned childErrorMode() {
  // SEM_FAILCRITICALERRORS: no "System Error" box from the loader when a child lacks a DLL
  // (iperf3.exe without cygwin1.dll) or from a drive that is not ready; the failure goes back
  // to the caller as a status instead. SEM_NOGPFAULTERRORBOX: a crash ends the process without
  // Windows Error Reporting's dialog. A child inherits its parent's error mode (GetErrorMode),
  // so a dialog that no one would click can never hold a run until its deadline.
  return SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
}

void keepTlsLibraryUnconfigured() {
  // OpenSSL reads its openssl.cnf once, on the first request for it (curl's global init,
  // object-name lookups while certificates are parsed). Its built-in folder has no drive
  // letter here, so it lies on whatever drive is current and anyone may create it, and such a
  // file can make OpenSSL load a DLL. Settling the once-only step as "no configuration" first
  // turns every later request into nothing.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

void secureProcessStart() {
  // Windows looks for a DLL named without a path first in the program's own folder, which for
  // this program is Downloads, a share or a USB stick that others can write to. From here on
  // LoadLibrary (the window library's dwmapi, opengl32, xinput and dinput8 among them) takes
  // such DLLs from System32 only (SetDefaultDllDirectories, LOAD_LIBRARY_SEARCH_SYSTEM32).
  // The statically imported DLLs are loaded before this runs; the executable's load
  // configuration (DependentLoadFlags) gives them the same rule. Windows 7 has the call only
  // with update KB2533623, hence the lookup; without it, at least the current folder leaves
  // the search (SetDllDirectoryW with an empty text), and the delay-loaded system DLLs and
  // the renderer's DLLs are loaded by their full path (loadSystemDll, delayLoadHook).
  using SetDirs = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto setDirs = kernel ? reinterpret_cast<SetDirs>(
                              reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                        : nullptr;
  if (!setDirs || !setDirs(LOAD_LIBRARY_SEARCH_SYSTEM32)) ::SetDllDirectoryW(L"");
  ::SetErrorMode(childErrorMode());
  keepTlsLibraryUnconfigured();
}

}  // namespace zel
