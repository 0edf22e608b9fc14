#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <random>

#include "platform/acl_win32.h"
#include "platform/fs.h"
#include "platform/held_file_win32.h"
#include "platform/os.h"
#include "platform/wide_win32.h"

namespace zel {
namespace {

// FOLDERID_LocalAppData, spelled out so that no GUID library has to be linked for it.
constexpr GUID kLocalAppData = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

std::string pathError(const std::string& op, const std::string& path, DWORD code) {
  return op + " " + path + ": " + winErrorText(code);
}

bool isSep(char c) { return c == '\\' || c == '/'; }

// Length of the volume part: "C:" or "\\server\share" (also "\\?\C:", read as server "?").
size_t volumeLength(const std::string& p) {
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    return 2;
  if (p.size() >= 3 && isSep(p[0]) && isSep(p[1]) && !isSep(p[2])) {
    size_t server = p.find_first_of("\\/", 2);
    if (server == std::string::npos) return p.size();
    size_t share = p.find_first_of("\\/", server + 1);
    return share == std::string::npos ? p.size() : share;
  }
  return 0;
}

// Attributes of path, following a symbolic link or junction to its target as stat() does.
// INVALID_FILE_ATTRIBUTES when it (or the link's target) does not exist.
DWORD attributesOf(const std::string& path) {
  const std::wstring w = widen(path);
  DWORD a = ::GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return a;
  HANDLE h = ::CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION info{};
  BOOL got = ::GetFileInformationByHandle(h, &info);
  ::CloseHandle(h);
  return got ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// Creates one folder with the ACL for `mode`; returns the Windows error code or 0.
DWORD createDir(const std::string& dir, unsigned mode) {
  Result<CreationSecurity> sec = creationSecurity(mode, true);
  if (!sec.ok()) return ERROR_ACCESS_DENIED;
  if (::CreateDirectoryW(widen(dir).c_str(), sec.value.attrs())) return 0;
  return ::GetLastError();
}

void removeTree(const std::wstring& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  // Read-only files and folders refuse deletion until the attribute is gone.
  if (a & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    ::DeleteFileW(path.c_str());
    return;
  }
  // A junction or directory link is removed itself; what it points to is not touched.
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        removeTree(path + L"\\" + name);
      } while (::FindNextFileW(h, &fd));
      ::FindClose(h);
    }
  }
  ::RemoveDirectoryW(path.c_str());
}

}  // namespace

Result<std::string> userCacheDir() {
  PWSTR known = nullptr;
  if (SUCCEEDED(::SHGetKnownFolderPath(kLocalAppData, 0, nullptr, &known)) && known && *known) {
    std::string dir = narrow(known);
    ::CoTaskMemFree(known);
    return ok(std::move(dir));
  }
  if (known) ::CoTaskMemFree(known);
  std::string env = getEnv("LOCALAPPDATA");
  if (env.empty()) return fail<std::string>("%LocalAppData% is not defined");
  return ok(std::move(env));
}

std::string joinPath(const std::vector<std::string>& parts) {
  std::string o;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!o.empty() && !isSep(o.back())) o += '\\';
    o += p;
  }
  return o;
}

std::string dirName(const std::string& path) {
  const size_t vol = volumeLength(path);
  size_t p = path.find_last_of("\\/");
  if (p == std::string::npos || p < vol) {
    // "C:x" lies in the current folder of drive C:; a bare share is its own parent.
    if (vol == 0) return ".";
    return vol > 2 ? path.substr(0, vol) : path.substr(0, vol) + ".";
  }
  size_t end = p;
  while (end > vol && isSep(path[end - 1])) --end;
  if (end == vol) return path.substr(0, vol + 1);  // the root of the volume: "C:\", "\"
  return path.substr(0, end);
}

Err makeDirs(const std::string& dir, unsigned mode) {
  if (dir.empty()) return Err::of("mkdir: empty path");
  if (isDir(dir)) return Err::none();
  std::string parent = dirName(dir);
  if (parent != dir && !parent.empty() && parent != ".") {
    if (Err e = makeDirs(parent, mode)) return e;
  }
  DWORD e = createDir(dir, mode);
  if (e != 0 && e != ERROR_ALREADY_EXISTS) return Err::of(pathError("mkdir", dir, e));
  if (!isDir(dir)) return Err::of(pathError("mkdir", dir, ERROR_DIRECTORY));
  return Err::none();
}

Result<std::string> makeTempDir(const std::string& pattern) {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return fail<std::string>(pathError("mkdirtemp", pattern, ::GetLastError()));
  std::string base = narrow(std::wstring_view(buf, n));
  while (base.size() > 3 && isSep(base.back())) base.pop_back();
  size_t star = pattern.find('*');
  std::string prefix = pattern.substr(0, star);
  std::string suffix = star == std::string::npos ? "" : pattern.substr(star + 1);
  std::random_device rd;
  // Like mkdtemp: a random name, tried again while it is taken; the folder is owner-only.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string dir = joinPath({base, prefix + std::to_string(rd()) + suffix});
    DWORD e = createDir(dir, 0700);
    if (e == 0) return ok(std::move(dir));
    if (e != ERROR_ALREADY_EXISTS)
      return fail<std::string>(pathError("mkdirtemp", joinPath({base, pattern}), e));
  }
  return fail<std::string>(pathError("mkdirtemp", joinPath({base, pattern}), ERROR_ALREADY_EXISTS));
}

void removeAll(const std::string& path) {
  if (path.empty()) return;
  // Never a whole volume, as POSIX refuses "/".
  size_t vol = volumeLength(path);
  if (path.size() <= vol + 1 && (path.size() == vol || isSep(path.back()))) return;
  std::wstring w = widen(path);
  while (w.size() > 1 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
  removeTree(w);
}

Result<std::string> readFile(const std::string& path) {
  HANDLE h =
      ::CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail<std::string>(pathError("open", path, ::GetLastError()));
  std::string data;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      DWORD e = ::GetLastError();
      ::CloseHandle(h);
      return fail<std::string>(pathError("read", path, e));
    }
    if (got == 0) break;
    data.append(buf, got);
  }
  ::CloseHandle(h);
  return ok(std::move(data));
}

Err writeFile(const std::string& path, std::string_view data, unsigned mode) {
  Result<HANDLE> h = createFileForWrite(path, mode);
  if (!h.ok()) return h.err;
  size_t off = 0;
  while (off < data.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - off, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(h.value, data.data() + off, chunk, &put, nullptr)) {
      DWORD e = ::GetLastError();
      ::CloseHandle(h.value);
      return Err::of(pathError("write", path, e));
    }
    off += put;
  }
  if (!::CloseHandle(h.value)) return Err::of(pathError("close", path, ::GetLastError()));
  return Err::none();
}

Err writeNewFile(const std::string& path, std::string_view data, unsigned mode, bool* taken) {
  if (taken) *taken = false;
  Result<CreationSecurity> sec = creationSecurity(mode, false);
  if (!sec.ok()) return Err::of("open " + path + ": " + sec.err.text);
  const std::wstring wpath = widen(path);
  // CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken, so the access list given
  // here is the one the file gets: it is never applied to someone else's file.
  HANDLE h = ::CreateFileW(wpath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, sec.value.attrs(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = ::GetLastError();
    if ((e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) && taken) *taken = true;
    return Err::of(pathError("open", path, e));
  }
  size_t off = 0;
  DWORD e = 0;
  while (off < data.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - off, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(h, data.data() + off, chunk, &put, nullptr)) {
      e = ::GetLastError();
      break;
    }
    off += put;
  }
  // The bytes reach the disk before the call reports the file as written: a power cut right
  // after must not leave an empty file where the caller said there is one. On NTFS this flush
  // also commits the journal that holds the file's creation, its name included.
  if (e == 0 && !::FlushFileBuffers(h)) e = ::GetLastError();
  if (!::CloseHandle(h) && e == 0) e = ::GetLastError();
  if (e != 0) {
    ::DeleteFileW(wpath.c_str());
    return Err::of(pathError("write", path, e));
  }
  return Err::none();
}

Err renameReplace(const std::string& from, const std::string& to) {
  const std::wstring wfrom = widen(from), wto = widen(to);
  // Without the flush the move can reach the disk before the data it names.
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD e = retryWhileHeld([&] {
    h = ::CreateFileW(wfrom.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  });
  if (e) return Err::of(pathError("open", from, e));
  const BOOL flushed = ::FlushFileBuffers(h);
  const DWORD flushError = ::GetLastError();
  ::CloseHandle(h);
  if (!flushed) return Err::of(pathError("sync", from, flushError));
  e = retryWhileHeld([&] {
    return ::MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? ERROR_SUCCESS
               : ::GetLastError();
  });
  if (e) return Err::of(pathError("rename", from + " " + to, e));
  return Err::none();
}

bool pathExists(const std::string& path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool isDir(const std::string& path) {
  DWORD a = attributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isRegularOrOther(const std::string& path) {
  DWORD a = attributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

Result<std::vector<DirEntry>> listDir(const std::string& dir) {
  std::wstring pattern = widen(dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW(pattern.c_str(), &fd);
  std::vector<DirEntry> out;
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = ::GetLastError();
    // Only a drive root can be empty of even "." and "..".
    if (e == ERROR_FILE_NOT_FOUND && isDir(dir)) return ok(std::move(out));
    return fail<std::vector<DirEntry>>(pathError("open", dir, e));
  }
  do {
    std::string name = narrow(fd.cFileName);
    if (name == "." || name == "..") continue;
    bool d = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                 ? isDir(joinPath({dir, name}))
                 : (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.push_back({name, d});
  } while (::FindNextFileW(h, &fd));
  ::FindClose(h);
  // Byte order of the UTF-8 names, as on the other systems.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return ok(std::move(out));
}

}  // namespace zel
