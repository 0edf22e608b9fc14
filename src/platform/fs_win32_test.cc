/*
 * Checks the Windows file helpers on a real file system, with the weight on who may open what they
 * create. Access lists are tested at two points: the descriptor that `creationSecurity` builds for
 * the create calls, and the DACL that `daclOf` reads back from disk. The read-back checks are left
 * out under Wine, while the descriptor checks run there too. The other tests cover contents,
 * replacing, error texts, Unicode names and removal inside a `TempDir`, and path splitting on
 * plain strings. An `Err` is true when it holds an error, so `ASSERT_FALSE(call)` means success.
 */
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/acl_win32.h"
#include "platform/file_stream.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "platform/wide_win32.h"

namespace zel {
namespace {

// A copy of a file's access list that outlives the security descriptor it came from. `aces` and
// `forUser` run in parallel, one entry per ACE at the same index.
struct Dacl {
  // Stays false when the security information could not be read, which tells that case from a list
  // with no entries.
  bool read = false;
  // True when the DACL is cut off from inheritance, so later changes to the parent's list do not
  // flow into it.
  bool isProtected = false;
  // The SID follows the fixed part of an ACE in memory and is not copied here, so it cannot be
  // compared from these entries.
  std::vector<ACCESS_ALLOWED_ACE> aces;  // header and mask of each ACE
  std::vector<bool> forUser;             // whether the ACE's SID is the current user's
};

// Reads the DACL of a file or folder by name. `acl` points into the block that `sd` owns, so
// everything needed is copied or compared before `LocalFree`.
Dacl daclOf(const std::string& path) {
  Dacl d;
  std::wstring w = widen(path);
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(w.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                              nullptr, &sd) != ERROR_SUCCESS)
    return d;
  SECURITY_DESCRIPTOR_CONTROL ctl = 0;
  DWORD rev = 0;
  ::GetSecurityDescriptorControl(sd, &ctl, &rev);
  d.isProtected = (ctl & SE_DACL_PROTECTED) != 0;
  std::vector<unsigned char> user = currentUserSid().value;
  // A null DACL skips the loop and leaves the lists empty with `read` still true.
  for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(acl, i, &ace)) continue;
    auto* a = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    d.aces.push_back(*a);
    // Compared here, on the ACE in place, because `SidStart` is only the first part of the SID.
    // The type is tested first, since other kinds of ACE may not keep a SID at that position.
    d.forUser.push_back(a->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && !user.empty() &&
                        ::EqualSid(&a->SidStart, user.data()));
  }
  ::LocalFree(sd);
  d.read = true;
  return d;
}

// Exactly one ACE, allowing the current user everything, and nothing taken from the parent.
void expectOwnerOnly(const std::string& path) {
  SCOPED_TRACE(path);
  Dacl d = daclOf(path);
  // A failed ASSERT leaves only this helper; the calling test goes on with its next statement. The
  // size check below likewise guards the `[0]` accesses.
  ASSERT_TRUE(d.read);
  EXPECT_TRUE(d.isProtected);
  ASSERT_EQ(d.aces.size(), 1u);
  EXPECT_EQ(d.aces[0].Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_TRUE(d.forUser[0]);
  // Every bit of FILE_ALL_ACCESS must be set; bits outside it are ignored.
  EXPECT_EQ(d.aces[0].Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
  EXPECT_FALSE(d.aces[0].Header.AceFlags & INHERITED_ACE);
}

// A folder for one test, removed with its contents at the end of the scope. Tests assert that
// `path` is not empty before relying on it; `removeAll` ignores an empty path.
struct TempDir {
  TempDir() : path(makeTempDir("zel-fs-test-*").value) {}
  ~TempDir() { removeAll(path); }
  std::string path;
};

// Wine derives a file's DACL from its Unix mode and keeps none that it is given, so what
// reaches the disk can only be read back on Windows; the descriptor handed to the create
// calls is checked everywhere.
bool underWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Checks the descriptor before any file exists, which is why it can run under Wine as well.
TEST(WinAcl, OwnerOnlyDescriptorPerMode) {
  const std::vector<unsigned char> user = currentUserSid().value;
  ASSERT_FALSE(user.empty());
  struct Case {
    unsigned mode;
    bool directory;
    bool ownerOnly;
  };
  // Owner-only means that no group or other bit is set, whatever the owner bits are: 0400 and 0500
  // qualify, while 0701 does not because of its single last bit.
  const Case cases[] = {
      {0700, true, true},   {0600, false, true}, {0500, false, true}, {0400, true, true},
      {0644, false, false}, {0750, true, false}, {0701, true, false}, {0755, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.directory ? " folder" : " file"));
    Result<CreationSecurity> made = creationSecurity(c.mode, c.directory);
    ASSERT_TRUE(made.ok()) << made.err.text;
    // A copy must carry its own descriptor: the original is gone before it is used.
    CreationSecurity sec = [&] {
      CreationSecurity tmp = made.value;
      made.value = CreationSecurity{};
      return tmp;
    }();
    SECURITY_ATTRIBUTES* sa = sec.attrs();
    if (!c.ownerOnly) {
      // With null attributes the create calls use default security, so the new object takes its
      // access list from the parent folder.
      EXPECT_EQ(sa, nullptr);
      continue;
    }
    ASSERT_NE(sa, nullptr);
    // Handles opened with these attributes must not pass to child processes.
    EXPECT_FALSE(sa->bInheritHandle);
    SECURITY_DESCRIPTOR_CONTROL ctl = 0;
    DWORD rev = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(sa->lpSecurityDescriptor, &ctl, &rev));
    EXPECT_TRUE(ctl & SE_DACL_PROTECTED);
    // Both start at the opposite of the expected value, so the checks pass only if the call filled
    // them in.
    BOOL present = FALSE, defaulted = TRUE;
    PACL acl = nullptr;
    // `acl` points into the descriptor held by `sec`, so it is valid only while `sec` lives and is
    // not freed here.
    ASSERT_TRUE(::GetSecurityDescriptorDacl(sa->lpSecurityDescriptor, &present, &acl, &defaulted));
    ASSERT_TRUE(present && acl);
    EXPECT_FALSE(defaulted);
    ASSERT_EQ(acl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(acl, 0, &ace));
    auto* a = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(a->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    // Compared exactly, unlike the masked check on disk, since this is the value as built.
    EXPECT_EQ(a->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
    EXPECT_TRUE(::EqualSid(&a->SidStart, const_cast<unsigned char*>(user.data())));
    // A folder's ACE passes on to the files and folders made inside it; a file has nothing to pass
    // on, so its flags are 0.
    const BYTE inherit = c.directory ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    EXPECT_EQ(a->Header.AceFlags, inherit);
  }
}

TEST(WinAcl, OwnerOnlyOnDisk) {
  if (underWine()) GTEST_SKIP() << "Wine keeps no DACL given to a file";
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  expectOwnerOnly(tmp.path);

  const std::string deep = joinPath({tmp.path, "a", "b"});
  // One call makes both levels, and the parent must be as closed as the folder asked for.
  ASSERT_FALSE(makeDirs(deep, 0700));
  expectOwnerOnly(joinPath({tmp.path, "a"}));
  expectOwnerOnly(deep);
  const std::string bundle = joinPath({deep, "bundle.pem"});
  ASSERT_FALSE(writeFile(bundle, "pem", 0600));
  expectOwnerOnly(bundle);
  const std::string exe = joinPath({deep, "iperf3.exe"});
  // Returning 0 at once means end of data, so the file stays empty; only the access list it was
  // created with matters here.
  ASSERT_FALSE(writeFileFrom(exe, 0700, [](char*, size_t) { return ok<size_t>(0); }));
  expectOwnerOnly(exe);

  // A file made with a default mode takes the folder's inheritable ACE, not an own one; made
  // again owner-only, it gets its own protected DACL.
  const std::string f = joinPath({tmp.path, "x.pem"});
  ASSERT_FALSE(writeFile(f, "one", 0644));
  Dacl d = daclOf(f);
  ASSERT_TRUE(d.read);
  EXPECT_FALSE(d.isProtected);
  ASSERT_EQ(d.aces.size(), 1u);
  EXPECT_TRUE(d.forUser[0]);
  // The flag marks an ACE that came from the parent, here the temporary folder's inheritable one.
  EXPECT_TRUE(d.aces[0].Header.AceFlags & INHERITED_ACE);
  // The file already exists, so the owner-only list has to replace the inherited one on it.
  ASSERT_FALSE(writeFile(f, "two", 0600));
  expectOwnerOnly(f);

  // What another program writes into an owner-only folder is owner-only through inheritance.
  const std::string other = joinPath({tmp.path, "other.txt"});
  // Null security attributes stand for a program that asks for no particular access.
  HANDLE h = ::CreateFileW(widen(other).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::CloseHandle(h);
  Dacl o = daclOf(other);
  ASSERT_EQ(o.aces.size(), 1u);
  EXPECT_TRUE(o.forUser[0]);

  // The work folder below the user cache directory.
  Result<std::string> cache = userCacheDir();
  ASSERT_TRUE(cache.ok());
  // The process id keeps test runs going on at the same time apart. `makeDirs` leaves folders that
  // already exist as they are, so only this last one has its access list checked, and only it is
  // removed.
  const std::string work = joinPath(
      {cache.value, "Quellmark", "ZEL-Tool.iperf", "acl-test-" + std::to_string(::GetCurrentProcessId())});
  ASSERT_FALSE(makeDirs(work, 0700));
  expectOwnerOnly(work);
  removeAll(work);
}

TEST(WinFiles, WriteReadAndRewrite) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const std::string deep = joinPath({tmp.path, "a", "b"});
  ASSERT_FALSE(makeDirs(deep, 0700));
  EXPECT_TRUE(isDir(deep));
  const std::string f = joinPath({deep, "x.pem"});
  ASSERT_FALSE(writeFile(f, "one\n", 0644));
  ASSERT_FALSE(writeFile(f, "two", 0600));  // truncated, not appended
  EXPECT_EQ(readFile(f).value, "two");

  const std::string exe = joinPath({deep, "iperf3.exe"});
  int calls = 0;
  ASSERT_FALSE(writeFileFrom(exe, 0700, [&](char* buf, size_t) -> Result<size_t> {
    // Calls 0 and 1 deliver two bytes each and the third reports the end, so the file must hold
    // "MZMZ": chunks are appended in order.
    if (calls++ == 2) return ok<size_t>(0);
    buf[0] = 'M';
    buf[1] = 'Z';
    return ok<size_t>(2);
  }));
  EXPECT_EQ(readFile(exe).value, "MZMZ");
  Err e = writeFileFrom(exe, 0700, [](char*, size_t) { return fail<size_t>("crc mismatch"); });
  EXPECT_EQ(e.text, "crc mismatch");   // the reader's error, unchanged
  EXPECT_EQ(readFile(exe).value, "");  // truncated before the first chunk
}

// Created in one step with the owner-only access list, or not at all when the name is taken.
TEST(WinFiles, WriteNewFileNeverReplaces) {
  TempDir tmp;
  const std::string f = joinPath({tmp.path, "neu.json"});
  // Starts as true, so the false expected below must come from the call.
  bool taken = true;
  ASSERT_FALSE(writeNewFile(f, "eins", 0600, &taken));
  EXPECT_FALSE(taken);
  EXPECT_EQ(readFile(f).value, "eins");
  EXPECT_TRUE(writeNewFile(f, "zwei", 0600, &taken));
  EXPECT_TRUE(taken);
  EXPECT_EQ(readFile(f).value, "eins");
  // The parent folder does not exist, which fails with a path error rather than "file exists".
  // `writeNewFile` clears `taken` at its start, so the true from the call before does not survive.
  EXPECT_TRUE(writeNewFile(joinPath({tmp.path, "fehlt", "x.json"}), "drei", 0600, &taken));
  EXPECT_FALSE(taken);
  if (!underWine()) expectOwnerOnly(f);
}

TEST(WinFiles, RenameReplace) {
  TempDir tmp;
  const std::string part = joinPath({tmp.path, "iperf3.exe.part"}), done = joinPath({tmp.path, "iperf3.exe"});
  ASSERT_FALSE(writeFile(done, "old", 0700));
  ASSERT_FALSE(writeFile(part, "new content", 0700));
  ASSERT_FALSE(renameReplace(part, done));  // an existing file is replaced
  EXPECT_EQ(readFile(done).value, "new content");
  EXPECT_FALSE(pathExists(part));
  if (!underWine()) expectOwnerOnly(done);  // the moved file keeps its own access list

  ASSERT_FALSE(writeFile(part, "x", 0700));
  const std::string dir = joinPath({tmp.path, "dir"});
  ASSERT_FALSE(makeDirs(dir, 0700));
  // The source opens and flushes, so the error comes from the move onto a folder. Only the prefix
  // is compared, leaving the system's wording open.
  Err e = renameReplace(part, dir);
  EXPECT_TRUE(startsWith(e.text, "rename " + part + " " + dir + ": ")) << e.text;
  const std::string missing = joinPath({tmp.path, "missing"});
  // `renameReplace` opens the source to flush it before moving, so a missing source is reported
  // under "open" with one path.
  EXPECT_EQ(renameReplace(missing, done).text, "open " + missing + ": " + winErrorText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(readFile(done).value, "new content");
}

TEST(WinFiles, NonAsciiNamesRoundTrip) {
  TempDir tmp;
  // Mixes characters of two and three UTF-8 bytes, each of which is one UTF-16 unit.
  const std::string name = "Grüße-Ω-€";
  const std::string dir = joinPath({tmp.path, name});
  ASSERT_FALSE(makeDirs(dir, 0700));
  const std::string file = joinPath({dir, name + ".txt"});
  ASSERT_FALSE(writeFile(file, "Inhalt ä", 0600));
  ASSERT_FALSE(writeFile(joinPath({dir, "a.txt"}), "", 0600));

  // The names on disk are the UTF-16 ones, not a code-page rendering of the UTF-8 bytes.
  EXPECT_NE(
      ::GetFileAttributesW(
          (widen(tmp.path) + L"\\Gr\u00fc\u00dfe-\u03a9-\u20ac\\Gr\u00fc\u00dfe-\u03a9-\u20ac.txt").c_str()),
      INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(readFile(file).value, "Inhalt ä");
  EXPECT_TRUE(isRegularOrOther(file));
  EXPECT_TRUE(isDir(dir));

  auto top = listDir(tmp.path);
  ASSERT_TRUE(top.ok()) << top.err.text;
  // Just the one folder: the "." and ".." entries that Windows returns are left out.
  ASSERT_EQ(top.value.size(), 1u);
  EXPECT_EQ(top.value[0].name, name);
  EXPECT_TRUE(top.value[0].isDir);
  auto inner = listDir(dir);
  ASSERT_TRUE(inner.ok());
  ASSERT_EQ(inner.value.size(), 2u);
  // Byte order of the UTF-8 names ("G" before "a"), not the file system's case-blind order.
  EXPECT_EQ(inner.value[0].name, name + ".txt");
  EXPECT_EQ(inner.value[1].name, "a.txt");
  EXPECT_FALSE(inner.value[0].isDir);

  // The folder still holds two files, so this also covers deleting through non-ASCII paths.
  removeAll(dir);
  EXPECT_FALSE(pathExists(dir));
}

TEST(WinFiles, ErrorsReadLikeThePosixOnes) {
  TempDir tmp;
  const std::string missing = joinPath({tmp.path, "missing"});
  Result<std::string> r = readFile(missing);
  EXPECT_EQ(r.err.text, "open " + missing + ": " + winErrorText(ERROR_FILE_NOT_FOUND));
  Result<std::vector<DirEntry>> l = listDir(missing);
  EXPECT_FALSE(l.ok());
  // Only the prefix is fixed, as the search for "missing\*" may fail with a different code than
  // opening a file does.
  EXPECT_TRUE(startsWith(l.err.text, "open " + missing + ": ")) << l.err.text;

  const std::string f = joinPath({tmp.path, "f"});
  ASSERT_FALSE(writeFile(f, "x", 0600));
  // `makeDirs` first tries the parent `f`. Creating it reports that the name exists, but it is not
  // a folder, so the call fails there and never tries "sub".
  EXPECT_TRUE(makeDirs(joinPath({f, "sub"}), 0700));  // below a regular file
  EXPECT_FALSE(makeDirs(tmp.path, 0700));             // existing: fine
  // `writeFile` does not create missing parent folders.
  Err e = writeFile(joinPath({missing, "x"}), "x", 0600);
  EXPECT_TRUE(startsWith(e.text, "open " + joinPath({missing, "x"}) + ": ")) << e.text;
}

TEST(WinFiles, TempDirsAreUniqueAndRemovable) {
  Result<std::string> a = makeTempDir("zel-iperf-*");
  Result<std::string> b = makeTempDir("zel-iperf-*");
  ASSERT_TRUE(a.ok()) << a.err.text;
  ASSERT_TRUE(b.ok()) << b.err.text;
  EXPECT_NE(a.value, b.value);
  EXPECT_TRUE(startsWith(baseName(a.value), "zel-iperf-"));
  wchar_t base[MAX_PATH + 2];
  DWORD n = ::GetTempPathW(MAX_PATH + 2, base);
  // GetTempPathW ends its result with a backslash and `dirName` drops it, so it is put back before
  // comparing. Case is ignored, as Windows paths may differ in it.
  EXPECT_EQ(toLower(dirName(a.value) + "\\"), toLower(narrow(std::wstring_view(base, n))));

  // Everything below goes, read-only files and folders included.
  ASSERT_FALSE(makeDirs(joinPath({a.value, "sub", "deeper"}), 0700));
  const std::string ro = joinPath({a.value, "sub", "ro.dll"});
  ASSERT_FALSE(writeFile(ro, "x", 0700));
  // Windows refuses to delete a read-only file, so `removeAll` has to clear the attribute first;
  // the folder below needs the same.
  ASSERT_TRUE(::SetFileAttributesW(widen(ro).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(
      ::SetFileAttributesW(widen(joinPath({a.value, "sub", "deeper"})).c_str(), FILE_ATTRIBUTE_READONLY));
  removeAll(a.value);
  // The trailing separator is stripped before deletion and must not keep the folder from being
  // removed.
  removeAll(b.value + "\\");
  EXPECT_FALSE(pathExists(a.value));
  EXPECT_FALSE(pathExists(b.value));
}

TEST(WinFiles, CacheDirIsLocalAppData) {
  Result<std::string> c = userCacheDir();
  ASSERT_TRUE(c.ok()) << c.err.text;
  EXPECT_TRUE(isAbsolutePath(c.value)) << c.value;
  const std::string env = getEnv("LOCALAPPDATA");
  // Without the variable there is nothing to compare with, and the checks around this one still
  // apply.
  if (!env.empty()) {
    EXPECT_EQ(toLower(c.value), toLower(env));
  }
  // The work folder can be made below it.
  const std::string dir = joinPath(
      {c.value, "Quellmark", "ZEL-Tool.iperf", "fs-test-" + std::to_string(::GetCurrentProcessId())});
  ASSERT_FALSE(makeDirs(dir, 0700));
  EXPECT_TRUE(isDir(dir));
  removeAll(dir);
  EXPECT_FALSE(pathExists(dir));
}

TEST(WinPaths, JoinDirAndBase) {
  struct Case {
    const char* path;
    const char* dir;
  };
  // The volume part is never split. For "C:\x" it is 2 characters long and the separator follows
  // directly, so the result keeps 3: "C:\". In "\\?\C:\x" the "?" counts as server and "C:" as
  // share, so the volume is 6 long and the result is "\\?\C:\". "C:x" gives "C:.", the current
  // folder of that drive, and a bare share is its own parent.
  const Case cases[] = {
      {"C:\\x\\y\\iperf3.exe", "C:\\x\\y"},
      {"C:\\x", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:/x/y", "C:/x"},
      {"C:x", "C:."},
      {"\\x", "\\"},
      {"x", "."},
      {"a\\b\\", "a\\b"},
      {"a\\\\b", "a"},
      {"\\\\server\\share\\x", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\?\\C:\\x", "\\\\?\\C:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(dirName(c.path), c.dir) << c.path;
  // The empty part is skipped and adds no second separator.
  EXPECT_EQ(joinPath({"C:\\Users\\u\\AppData\\Local", "Quellmark", "", "ZEL-Tool.iperf"}),
            "C:\\Users\\u\\AppData\\Local\\Quellmark\\ZEL-Tool.iperf");
  EXPECT_EQ(joinPath({"C:\\", "x"}), "C:\\x");
  // A forward slash counts as a separator too: it is kept, and no backslash is added after it.
  EXPECT_EQ(joinPath({"C:/tmp/", "x"}), "C:/tmp/x");
  EXPECT_EQ(baseName("C:\\a\\iperf3.exe"), "iperf3.exe");
}

TEST(WinPaths, Absolute) {
  struct Case {
    const char* path;
    bool absolute;
  };
  // Absolute takes a drive letter, colon and separator, or two separators followed by a server
  // name. "\x" still depends on the current drive and "C:x" on that drive's current folder, so
  // both are relative; "1:\x" fails because a digit is no drive letter.
  const Case cases[] = {
      {"C:\\x", true},        {"c:/x", true},
      {"C:\\", true},         {"\\\\server\\share\\x", true},
      {"\\\\?\\C:\\x", true}, {"//server/share", true},
      {"\\x", false},         {"/x", false},
      {"C:x", false},         {"C:", false},
      {"x\\y", false},        {"", false},
      {"\\\\", false},        {"1:\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAbsolutePath(c.path), c.absolute) << c.path;
}

}  // namespace
}  // namespace zel
