/*
 * Runs the file, cache folder, socket and environment helpers against the real system rather than
 * fakes. File tests work below a fresh temporary folder, change it through the helpers under test,
 * and read the result back through `modeOf`, `readFile` or `pathExists`. An `Err` converts to true
 * when it holds an error, so `ASSERT_FALSE(call)` means the call succeeded. Environment tests set
 * variables inside scopes, so that one case's value does not overlap the next.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/net.h"
#include "platform/os.h"
#include "support/support.h"

namespace zel {
namespace {

// Permission bits only: a file with st_mode 0100600 gives 0600. A failed stat gives 0, which
// matches none of the modes expected below, so a missing path fails the comparison.
unsigned modeOf(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(Files, DirsFilesAndModes) {
  test::TempDir tmp;
  const std::string deep = joinPath({tmp.path, "a", "b", "c"});
  ASSERT_FALSE(makeDirs(deep, 0700));
  EXPECT_EQ(modeOf(deep), 0700u);
  // The parents made along the way take the requested mode too, not just the last folder.
  EXPECT_EQ(modeOf(joinPath({tmp.path, "a"})), 0700u);
  EXPECT_FALSE(makeDirs(deep, 0700));  // existing: fine

  const std::string f = joinPath({deep, "x.pem"});
  ASSERT_FALSE(writeFile(f, "one", 0644));
  ASSERT_FALSE(writeFile(f, "two", 0600));  // an existing file takes the new mode too
  EXPECT_EQ(modeOf(f), 0600u);
  EXPECT_EQ(readFile(f).value, "two");
  EXPECT_TRUE(makeDirs(joinPath({f, "sub"}), 0700));  // below a regular file
  EXPECT_FALSE(readFile(joinPath({deep, "missing"})).ok());

  ASSERT_FALSE(writeFile(joinPath({deep, "b.txt"}), "", 0600));
  auto list = listDir(deep);
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list.value.size(), 2u);
  // Sorted by name, not by creation: x.pem was written first.
  EXPECT_EQ(list.value[0].name, "b.txt");
  EXPECT_EQ(list.value[1].name, "x.pem");
  EXPECT_TRUE(isRegularOrOther(f));
  EXPECT_FALSE(isRegularOrOther(deep));

  removeAll(joinPath({tmp.path, "a"}));
  EXPECT_FALSE(pathExists(joinPath({tmp.path, "a"})));
}

TEST(Files, RenameReplace) {
  test::TempDir tmp;
  const std::string part = tmp.file("iperf3.exe.part"), done = tmp.file("iperf3.exe");
  ASSERT_FALSE(writeFile(done, "old", 0755));
  ASSERT_FALSE(writeFile(part, "new content", 0700));
  ASSERT_FALSE(renameReplace(part, done));
  EXPECT_EQ(readFile(done).value, "new content");
  EXPECT_EQ(modeOf(done), 0700u);  // the moved file's own mode
  EXPECT_FALSE(pathExists(part));

  ASSERT_FALSE(writeFile(part, "x", 0700));
  const std::string dir = tmp.file("dir"), missing = tmp.file("missing");
  ASSERT_FALSE(makeDirs(dir, 0700));
  // The source exists, so the failure belongs to the rename step and names both paths. A missing
  // source fails earlier, under "open", and names only itself. Neither failure may touch `done`.
  EXPECT_EQ(renameReplace(part, dir).text, "rename " + part + " " + dir + ": is a directory");
  EXPECT_EQ(renameReplace(missing, done).text, "open " + missing + ": no such file or directory");
  EXPECT_EQ(readFile(done).value, "new content");
}

// A new file is created in one step or not at all: a taken name (a file, or a link that points
// elsewhere) is reported as taken and left as it was.
TEST(Files, WriteNewFileNeverReplaces) {
  test::TempDir tmp;
  const std::string f = joinPath({tmp.path, "neu.json"});
  // Starts as true so that the check below proves the call itself wrote false.
  bool taken = true;
  ASSERT_FALSE(writeNewFile(f, "eins", 0600, &taken));
  EXPECT_FALSE(taken);
  EXPECT_EQ(modeOf(f), 0600u);
  EXPECT_EQ(readFile(f).value, "eins");
  EXPECT_TRUE(writeNewFile(f, "zwei", 0600, &taken));
  EXPECT_TRUE(taken);
  EXPECT_EQ(readFile(f).value, "eins");

  const std::string target = joinPath({tmp.path, "ziel"});
  const std::string link = joinPath({tmp.path, "link.json"});
  // The link dangles, as its target was never made. A create that followed it would make the
  // target, which the pathExists check would show.
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_TRUE(writeNewFile(link, "drei", 0600, &taken));
  EXPECT_TRUE(taken);
  EXPECT_FALSE(pathExists(target));

  // A missing parent folder is an error but not a taken name; `taken` is still true from the call
  // before, so it must be reset.
  Err e = writeNewFile(joinPath({tmp.path, "fehlt", "x.json"}), "vier", 0600, &taken);
  EXPECT_TRUE(e);
  EXPECT_FALSE(taken);
}

TEST(Files, NamesAndTempDirs) {
  EXPECT_EQ(baseName("a/b\\c.exe"), "c.exe");
  // A trailing separator does not yield an empty name.
  EXPECT_EQ(baseName("dir/"), "dir");
  EXPECT_EQ(dirName("/x/y/iperf3"), "/x/y");
  auto t = makeTempDir("zel-iperf-*");
  ASSERT_TRUE(t.ok());
  EXPECT_NE(baseName(t.value).find("zel-iperf-"), std::string::npos);
  EXPECT_TRUE(isDir(t.value));
  removeAll(t.value);
}

TEST(Files, UserCacheDir) {
  {
    test::ScopedEnv xdg("XDG_CACHE_HOME", "/var/cache/u");
    EXPECT_EQ(userCacheDir().value, "/var/cache/u");
  }
  {
    test::ScopedEnv xdg("XDG_CACHE_HOME", "relative");
    // A relative value is an error; it does not fall back to HOME.
    EXPECT_FALSE(userCacheDir().ok());
  }
  {
    test::ScopedEnv xdg("XDG_CACHE_HOME", std::nullopt);
    test::ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(userCacheDir().value, "/home/u/.cache");
  }
}

TEST(Sockets, ConnectResolveAndLocalAddress) {
  using std::chrono::milliseconds;
  const test::ClosedPort held(test::ClosedPort::TCP);
  const int closed = held.port;
  Err e = tcpConnectClose("127.0.0.1", closed, milliseconds(1000));
  EXPECT_EQ(e.text, "dial tcp 127.0.0.1:" + std::to_string(closed) + ": connect: connection refused");
  // Traffic to a loopback address leaves from that same address, so the answer equals the target.
  EXPECT_EQ(udpLocalAddressToward("127.0.0.1", 5201, milliseconds(2000)), "127.0.0.1");
  if (test::haveIPv6Loopback()) {
    EXPECT_EQ(udpLocalAddressToward("::1", 5201, milliseconds(2000)), "::1");
  }
  auto r = resolveSystem("localhost", milliseconds(4000));
  ASSERT_TRUE(r.ok()) << r.err.text;
  // Only non-empty is required, since localhost may resolve to IPv4, IPv6 or both depending on the
  // host.
  EXPECT_FALSE(r.value.empty());
  EXPECT_TRUE(tcpConnectClose("not-an-ip", 80, milliseconds(100)));
}

TEST(Environment, SwitchIsExactlyOne) {
  for (const char* v : {"1"}) {
    test::ScopedEnv s("ZEL_TEST_SWITCH", v);
    EXPECT_TRUE(envSwitch("ZEL_TEST_SWITCH"));
  }
  // The value is compared whole: " 1" and "1 " show that blanks are not trimmed, "yes" and "true"
  // that no other spelling counts.
  for (const char* v : {"", " 1", "1 ", "yes", "true", "0"}) {
    test::ScopedEnv s("ZEL_TEST_SWITCH", v);
    EXPECT_FALSE(envSwitch("ZEL_TEST_SWITCH")) << v;
  }
  test::ScopedEnv unset("ZEL_TEST_SWITCH", std::nullopt);
  EXPECT_FALSE(envSwitch("ZEL_TEST_SWITCH"));
}

}  // namespace
}  // namespace zel
