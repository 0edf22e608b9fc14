#include "iperf/provision.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "platform/fs.h"
#include "support/support.h"

namespace zel {
namespace {

using test::ScopedEnv;
using test::slurp;
using test::TempDir;

struct Entry {
  std::string name;
  std::string data;
  bool unixDirMode = false;  // file entry whose external attributes say "directory"
  bool stored = false;       // no compression, so the data bytes appear as they are
  zip_uint8_t opsys = ZIP_OPSYS_UNIX;  // system that made the entry (with unixDirMode)
};

// Builds a ZIP archive with libzip (through a file, read back into memory).
std::string buildZip(const std::vector<Entry>& entries) {
  TempDir tmp;
  std::string path = tmp.file("p.zip");
  int zerr = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
  if (!za) return "";
  for (const Entry& e : entries) {
    zip_int64_t idx;
    if (!e.name.empty() && e.name.back() == '/') {
      idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
      if (idx >= 0 && e.stored) zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    if (idx >= 0 && e.unixDirMode) {
      // DOS-style systems mark a directory by attribute bit 0x10, the others by S_IFDIR.
      bool dos = e.opsys == ZIP_OPSYS_DOS || e.opsys == ZIP_OPSYS_WINDOWS_NTFS;
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, e.opsys,
                                       dos ? 0x10u : (040755u) << 16);
    }
    if (idx < 0) ADD_FAILURE() << "zip entry " << e.name << ": " << zip_strerror(za);
  }
  if (zip_close(za) != 0) return "";
  return slurp(path);
}

std::string zipCodeText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string t = zip_error_strerror(&e);
  zip_error_fini(&e);
  return t;
}

unsigned modeOf(const std::string& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  for (const DirEntry& e : listDir(dir).value) out.push_back(e.name);
  return out;
}

const std::string kClient = "#!/bin/sh\necho client\n";
const std::string kRuntime(4000, 'c');

std::string windowsPayload() {
  return buildZip({{"cygwin1.dll", kRuntime}, {"iperf3.exe", kClient}});
}

TEST(IperfProvision, EntryFileNames) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"iperf3.exe", "iperf3.exe"},
      {"pkg\\bin\\iperf3.exe", "iperf3.exe"},
      {"a/b/../../cygwin1.dll", "cygwin1.dll"},
      {"../../../evil.txt", "evil.txt"},
      {"C:\\tools\\readme.txt", "readme.txt"},
      {"C:iperf3", "iperf3"},
      {"dir\\sub\\", "sub"},
      {"", ""},
      {".", ""},
      {"x/..", ""},
      {"..\\", ""},
      {"C:", ""},
      {"///", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(zipEntryFileName(c.in), c.want);
  }
}

TEST(IperfProvision, WorkDirIsNamedByThePayloadDigest) {
  TempDir cache;
  ScopedEnv xdg("XDG_CACHE_HOME", cache.path);
  WorkDir wd = iperfWorkDir("abc");
  ASSERT_FALSE(wd.err) << wd.err.text;
  EXPECT_TRUE(wd.perUser);
  // SHA-256("abc") begins ba7816bf 8f01cfea 414140de.
  EXPECT_EQ(wd.path, cache.path + "/Quellmark/ZEL-Tool.iperf/ba7816bf8f01cfea414140de");
  for (const std::string& d : {cache.path + "/Quellmark", cache.path + "/Quellmark/ZEL-Tool.iperf", wd.path}) {
    SCOPED_TRACE(d);
    EXPECT_TRUE(isDir(d));
    EXPECT_EQ(modeOf(d), 0700u);
  }
  EXPECT_EQ(iperfWorkDir("abc").path, wd.path);
  EXPECT_NE(iperfWorkDir("abd").path, wd.path);
}

TEST(IperfProvision, FreshProfileUnpacksOnceAndAgainAfterTheRuntimeIsDeleted) {
  TempDir cache;
  ScopedEnv xdg("XDG_CACHE_HOME", cache.path);
  std::string payload = windowsPayload();
  ASSERT_FALSE(payload.empty());

  IperfProvision first = prepareIperfWith(payload);
  ASSERT_FALSE(first.err) << first.err.text;
  EXPECT_FALSE(first.cleanup);
  EXPECT_EQ(first.iperfPath, first.workDir + "/iperf3.exe");
  EXPECT_TRUE(startsWith(first.workDir, cache.path + "/Quellmark/ZEL-Tool.iperf/"));
  EXPECT_EQ(slurp(first.iperfPath), kClient);
  EXPECT_EQ(slurp(first.workDir + "/cygwin1.dll"), kRuntime);
  EXPECT_EQ(modeOf(first.iperfPath), 0700u);
  EXPECT_EQ(modeOf(first.workDir + "/cygwin1.dll"), 0700u);

  // Both files present: the second run unpacks nothing (the marker survives).
  ASSERT_FALSE(writeFile(first.iperfPath, "marker", 0700));
  IperfProvision second = prepareIperfWith(payload);
  ASSERT_FALSE(second.err) << second.err.text;
  EXPECT_EQ(second.iperfPath, first.iperfPath);
  EXPECT_EQ(slurp(second.iperfPath), "marker");

  // Without the runtime library the whole archive is unpacked again.
  ASSERT_EQ(::unlink((first.workDir + "/cygwin1.dll").c_str()), 0);
  IperfProvision third = prepareIperfWith(payload);
  ASSERT_FALSE(third.err) << third.err.text;
  EXPECT_EQ(slurp(third.iperfPath), kClient);
  EXPECT_EQ(slurp(third.workDir + "/cygwin1.dll"), kRuntime);
}

TEST(IperfProvision, EntriesLandUnderTheirLastNameDirectlyInTheWorkDir) {
  TempDir cache;
  ScopedEnv xdg("XDG_CACHE_HOME", cache.path);
  std::string payload = buildZip({
      {"pkg/", ""},
      {"pkg\\bin\\iperf3.exe", "first"},
      {"x/../../cygwin1.dll", kRuntime},
      {"../../../evil.txt", "evil"},
      {"looks-like-a-file", "", true},
      {"made-on-macos", "", true, false, ZIP_OPSYS_OS_X},
      {"made-on-windows", "", true, false, ZIP_OPSYS_WINDOWS_NTFS},
      {"y/..", "skipped"},
      {"other/iperf3.exe", kClient},  // same last element: overwrites in archive order
  });
  IperfProvision p = prepareIperfWith(payload);
  ASSERT_FALSE(p.err) << p.err.text;
  EXPECT_EQ(names(p.workDir), (std::vector<std::string>{"cygwin1.dll", "evil.txt", "iperf3.exe"}));
  EXPECT_EQ(slurp(p.iperfPath), kClient);
  EXPECT_EQ(names(cache.path), (std::vector<std::string>{"Quellmark"}));
  EXPECT_EQ(names(cache.path + "/Quellmark/ZEL-Tool.iperf").size(), 1u);
}

TEST(IperfProvision, ArchiveWithoutAClient) {
  TempDir cache;
  ScopedEnv xdg("XDG_CACHE_HOME", cache.path);
  IperfProvision p = prepareIperfWith(buildZip({{"cygwin1.dll", kRuntime}, {"bin/", ""}}));
  EXPECT_EQ(p.err.text, "iperf3 nicht im eingebetteten Paket");
  EXPECT_TRUE(p.err);
  EXPECT_TRUE(p.iperfPath.empty());
  EXPECT_FALSE(p.workDir.empty());
  EXPECT_FALSE(p.cleanup);
}

TEST(IperfProvision, BarePayloadIsWrittenAsIperf3Exe) {
  TempDir cache;
  ScopedEnv xdg("XDG_CACHE_HOME", cache.path);
  const std::string bare = "\x7f" "ELF bare client";
  IperfProvision p = prepareIperfWith(bare);
  ASSERT_FALSE(p.err) << p.err.text;
  EXPECT_EQ(p.iperfPath, p.workDir + "/iperf3.exe");
  EXPECT_EQ(slurp(p.iperfPath), bare);
  EXPECT_EQ(modeOf(p.iperfPath), 0700u);
  // No runtime library needed for a bare client: already unpacked.
  EXPECT_TRUE(embedExtracted(p.workDir, bare));
  EXPECT_FALSE(embedExtracted(p.workDir, "PK\x03\x04 zip payload"));
}

TEST(IperfProvision, NoUsableCacheDirUsesATemporaryDirectoryEveryRun) {
  TempDir tmp;
  ASSERT_FALSE(writeFile(tmp.file("plain-file"), "x", 0600));
  ScopedEnv tmpdir("TMPDIR", tmp.path);
  std::string payload = windowsPayload();
  for (const std::string& cache : {tmp.file("plain-file") + "/cache", std::string("relative/cache")}) {
    SCOPED_TRACE(cache);
    ScopedEnv xdg("XDG_CACHE_HOME", cache);
    IperfProvision a = prepareIperfWith(payload);
    IperfProvision b = prepareIperfWith(payload);
    ASSERT_FALSE(a.err) << a.err.text;
    ASSERT_FALSE(b.err) << b.err.text;
    EXPECT_TRUE(startsWith(a.workDir, tmp.path + "/zel-iperf-"));
    EXPECT_NE(a.workDir, b.workDir);
    EXPECT_EQ(a.iperfPath, a.workDir + "/iperf3.exe");
    EXPECT_EQ(slurp(b.iperfPath), kClient);
    ASSERT_TRUE(a.cleanup);
    ASSERT_TRUE(b.cleanup);
    a.cleanup();
    b.cleanup();
    EXPECT_FALSE(pathExists(a.workDir));
    EXPECT_FALSE(pathExists(b.workDir));
  }
}

TEST(IperfProvision, NeitherCacheNorTemporaryDirectory) {
  TempDir tmp;
  std::string payload = windowsPayload();
  ScopedEnv tmpdir("TMPDIR", tmp.file("missing"));
  ScopedEnv xdg("XDG_CACHE_HOME", "relative");
  IperfProvision p = prepareIperfWith(payload);
  EXPECT_TRUE(p.err);
  EXPECT_TRUE(startsWith(p.err.text, "mkdirtemp ")) << p.err.text;
  EXPECT_TRUE(p.workDir.empty());
  EXPECT_TRUE(p.iperfPath.empty());
  EXPECT_FALSE(p.cleanup);
}

TEST(IperfProvision, UnpackFailuresReturnTheirOwnText) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path);
  ScopedEnv xdg("XDG_CACHE_HOME", "relative");

  // A damaged stored entry: the bytes are written, the CRC check fails at the end.
  std::string content(5000, 'z');
  std::string zip = buildZip({{"iperf3.exe", content, false, true}, {"cygwin1.dll", kRuntime}});
  size_t at = zip.find(content);
  ASSERT_NE(at, std::string::npos);
  zip[at + 10] = 'Y';

  struct Case {
    std::string name;
    std::string payload;
    std::string want;
  } cases[] = {
      {"not an archive", "PK\x03\x04 but nothing more", zipCodeText(ZIP_ER_NOZIP)},
      {"crc", zip, zipCodeText(ZIP_ER_CRC)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IperfProvision p = prepareIperfWith(c.payload);
    EXPECT_EQ(p.err.text, c.want);
    EXPECT_TRUE(p.iperfPath.empty());
    ASSERT_TRUE(p.cleanup);  // a temporary directory is still cleaned up
    EXPECT_TRUE(names(p.workDir).empty());  // nothing of the damaged entry is left
    p.cleanup();
  }

  // A folder in the way of an entry makes the file unwritable.
  TempDir dir;
  ASSERT_FALSE(makeDirs(dir.file("readme.txt"), 0700));
  Err e = extractEmbedZip(buildZip({{"readme.txt", "x"}}), dir.path);
  EXPECT_TRUE(startsWith(e.text, "rename ")) << e.text;
  EXPECT_TRUE(endsWith(e.text, " " + dir.file("readme.txt") + ": is a directory")) << e.text;
  EXPECT_EQ(names(dir.path), std::vector<std::string>{"readme.txt"});  // the temporary file is gone
}

// An unpack that stops at any entry (a damaged archive here; a closed window or a full disk
// alike) leaves every file either complete under its name or absent, so the next start sees
// that the client is not there yet and unpacks the whole archive again.
TEST(IperfProvision, InterruptedUnpackIsNeverTakenAsDone) {
  TempDir cache;
  ScopedEnv xdg("XDG_CACHE_HOME", cache.path);
  const std::vector<Entry> entries = {
      {"cygwin1.dll", std::string(6000, 'c'), false, true},
      {"iperf3.exe", std::string(5000, 'i'), false, true},
      {"readme.txt", std::string(3000, 'r'), false, true},
  };
  const std::string good = buildZip(entries);
  ASSERT_FALSE(good.empty());
  for (size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE("damaged entry " + entries[k].name);
    std::string damaged = good;
    size_t at = damaged.find(entries[k].data);
    ASSERT_NE(at, std::string::npos);
    damaged[at + entries[k].data.size() - 1] = 'X';  // found only by the CRC check at the very end

    WorkDir wd = iperfWorkDir(good);
    ASSERT_TRUE(wd.perUser);
    removeAll(wd.path);
    ASSERT_FALSE(makeDirs(wd.path, 0700));
    EXPECT_EQ(extractEmbedZip(damaged, wd.path).text, zipCodeText(ZIP_ER_CRC));

    // Only the entries before the damaged one are there, each whole; no partial or
    // temporary file of the damaged entry.
    std::vector<std::string> want;
    for (size_t i = 0; i < k; ++i) want.push_back(entries[i].name);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(wd.path), want);
    for (size_t i = 0; i < k; ++i)
      EXPECT_TRUE(slurp(joinPath({wd.path, entries[i].name})) == entries[i].data) << entries[i].name << " differs";
    // Client and runtime library both whole only when the damage came after them.
    EXPECT_EQ(embedExtracted(wd.path, good), k > 1);

    IperfProvision later = prepareIperfWith(good);
    ASSERT_FALSE(later.err) << later.err.text;
    EXPECT_EQ(later.workDir, wd.path);
    EXPECT_TRUE(slurp(later.iperfPath) == entries[1].data) << "the client differs";
    EXPECT_TRUE(slurp(joinPath({wd.path, "cygwin1.dll"})) == entries[0].data) << "the runtime library differs";
    EXPECT_EQ(modeOf(later.iperfPath), 0700u);
  }
}

TEST(IperfProvision, UnpackReplacesFilesInPlace) {
  TempDir cache;
  ScopedEnv xdg("XDG_CACHE_HOME", cache.path);
  std::string payload = windowsPayload();
  WorkDir wd = iperfWorkDir(payload);
  // Left over from an earlier interrupted unpack: an empty client beside a missing runtime
  // library, with a wider mode. It is replaced whole and ends owner-only.
  ASSERT_FALSE(writeFile(joinPath({wd.path, "iperf3.exe"}), "", 0755));
  IperfProvision p = prepareIperfWith(payload);
  ASSERT_FALSE(p.err) << p.err.text;
  EXPECT_EQ(slurp(p.iperfPath), kClient);
  EXPECT_EQ(modeOf(p.iperfPath), 0700u);
  EXPECT_EQ(names(wd.path), (std::vector<std::string>{"cygwin1.dll", "iperf3.exe"}));
}

TEST(IperfProvision, FindIperfBinaryIgnoresDirectories) {
  TempDir dir;
  EXPECT_EQ(findIperfBinary(dir.path), "");
  ASSERT_FALSE(makeDirs(dir.file("iperf3.exe"), 0700));
  EXPECT_EQ(findIperfBinary(dir.path), "");
  EXPECT_FALSE(embedExtracted(dir.path, "bare"));
  ASSERT_FALSE(writeFile(dir.file("iperf3"), kClient, 0700));
  EXPECT_EQ(findIperfBinary(dir.path), dir.file("iperf3"));
}

// Changes the current directory for the lifetime of the object.
struct ScopedCwd {
  explicit ScopedCwd(const std::string& dir) {
    char buf[4096];
    old = ::getcwd(buf, sizeof buf) ? buf : "/";
    if (::chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
  }
  ~ScopedCwd() {
    if (::chdir(old.c_str()) != 0) std::abort();
  }
  std::string old;
};

TEST(IperfProvision, EmptyPayloadUsesAnInstalledClient) {
  TempDir bin, exeOnly, empty;
  ASSERT_FALSE(writeFile(bin.file("iperf3"), kClient, 0755));
  ASSERT_FALSE(writeFile(bin.file("iperf3.exe"), kClient, 0755));
  ASSERT_FALSE(writeFile(exeOnly.file("iperf3.exe"), kClient, 0755));
  struct Case {
    std::string name, path, want;
  } cases[] = {
      {"iperf3 first", empty.path + ":" + bin.path, bin.file("iperf3")},
      {"iperf3.exe", exeOnly.path, exeOnly.file("iperf3.exe")},
      {"none", empty.path, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv path("PATH", c.path);
    IperfProvision p = prepareIperfWith("");
    EXPECT_EQ(p.iperfPath, c.want);
    EXPECT_TRUE(p.workDir.empty());
    EXPECT_FALSE(p.cleanup);
    EXPECT_EQ(p.err.text, c.want.empty() ? "weder eingebettetes noch installiertes iperf3 gefunden" : "");
  }
  // A client reached only through a relative search-path entry is not used.
  ScopedCwd cwd(bin.path);
  ScopedEnv path("PATH", ".:" + empty.path);
  EXPECT_EQ(prepareIperfWith("").err.text, "weder eingebettetes noch installiertes iperf3 gefunden");
}

}  // namespace
}  // namespace zel
