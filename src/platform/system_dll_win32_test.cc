// System DLLs from the system folder, also where LoadLibraryExW does not know
// LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 7 without KB2533623), which is injected here.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/system_dll_win32.h"
#include "platform/wide_win32.h"

namespace zel {
namespace {

std::vector<std::pair<std::wstring, DWORD>> gLoads;
bool gFlagsUnsupported = false;

HMODULE WINAPI recordingLoad(LPCWSTR name, HANDLE file, DWORD flags) {
  gLoads.emplace_back(name, flags);
  if (gFlagsUnsupported && (flags & LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ::LoadLibraryExW(name, file, flags);
}

std::wstring systemFolder() {
  wchar_t dir[MAX_PATH + 1];
  const UINT n = ::GetSystemDirectoryW(dir, MAX_PATH + 1);
  return std::wstring(dir, n);
}

std::wstring lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(::towlower(c));
  return s;
}

std::wstring moduleFile(HMODULE m) {
  wchar_t path[MAX_PATH + 1];
  const DWORD n = ::GetModuleFileNameW(m, path, MAX_PATH + 1);
  return std::wstring(path, n);
}

class SystemDll : public ::testing::Test {
 protected:
  void SetUp() override {
    gLoads.clear();
    systemDllCalls c;
    c.LoadLibraryExW = recordingLoad;
    old = setSystemDllCalls(c);
  }
  void TearDown() override {
    setSystemDllCalls(old);
    gFlagsUnsupported = false;
  }
  systemDllCalls old;
};

TEST_F(SystemDll, WithoutTheSearchFlagByFullPathInTheSystemFolder) {
  gFlagsUnsupported = true;
  const std::wstring sys = systemFolder();
  for (const wchar_t* name : {L"d3d11.dll", L"dxgi.dll", L"version.dll"}) {
    SCOPED_TRACE(narrow(name));
    gLoads.clear();
    HMODULE m = loadSystemDll(name);
    ASSERT_NE(m, nullptr) << ::GetLastError();
    EXPECT_EQ(lower(moduleFile(m)), lower(sys + L"\\" + name));
    ASSERT_EQ(gLoads.size(), 2u);
    EXPECT_EQ(gLoads[0], std::make_pair(std::wstring(name), static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32)));
    // The full path, and the search for its own dependencies starting in its folder.
    EXPECT_EQ(gLoads[1], std::make_pair(sys + L"\\" + name, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH)));
  }
  // A DLL the system folder lacks is not looked for anywhere else.
  gLoads.clear();
  EXPECT_EQ(loadSystemDll(L"zel-not-a-system.dll"), nullptr);
  ASSERT_EQ(gLoads.size(), 2u);
  EXPECT_EQ(gLoads[1].first, sys + L"\\zel-not-a-system.dll");
}

TEST_F(SystemDll, WithTheSearchFlagNoPathIsBuilt) {
  HMODULE m = loadSystemDll(L"version.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(gLoads.size(), 1u);
  // A failure other than the unknown flag is the answer.
  gLoads.clear();
  EXPECT_EQ(loadSystemDll(L"zel-not-a-system.dll"), nullptr);
  EXPECT_EQ(gLoads.size(), 1u);
}

// The delay-load helper's hook: it loads the DLL itself, and where that fails it leaves the
// helper a full path in the system folder for its own attempt, never the bare name.
TEST_F(SystemDll, DelayLoadHookNeverLeavesTheHelperABareName) {
  gFlagsUnsupported = true;
  const char* found = "version.dll";
  HMODULE m = loadDelayedSystemDll(&found);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(found, "version.dll");
  EXPECT_EQ(lower(moduleFile(m)), lower(systemFolder() + L"\\version.dll"));

  const char* missing = "zel-not-a-system.dll";
  EXPECT_EQ(loadDelayedSystemDll(&missing), nullptr);
  EXPECT_EQ(widen(missing), systemFolder() + L"\\zel-not-a-system.dll");
  // The helper's own attempt with that name finds nothing either.
  EXPECT_EQ(::LoadLibraryA(missing), nullptr);
}

}  // namespace
}  // namespace zel
