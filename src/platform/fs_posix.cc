#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ftw.h>

#include "base/text.h"
#include "platform/fs.h"

namespace zel {
namespace {

std::string errnoText(const std::string& op, const std::string& path, int e) {
  return op + " " + path + ": " + toLower(std::strerror(e));
}

}  // namespace

Result<std::string> userCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg) {
    if (xdg[0] != '/') return fail<std::string>("path in $XDG_CACHE_HOME is relative");
    return ok(std::string(xdg));
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) return fail<std::string>("neither $XDG_CACHE_HOME nor $HOME are defined");
  return ok(std::string(home) + "/.cache");
}

std::string joinPath(const std::vector<std::string>& parts) {
  std::string o;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!o.empty() && o.back() != '/') o += '/';
    o += p;
  }
  return o;
}

std::string dirName(const std::string& path) {
  size_t p = path.find_last_of('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return path.substr(0, p);
}

Err makeDirs(const std::string& dir, unsigned mode) {
  if (dir.empty()) return Err::of("mkdir: empty path");
  if (isDir(dir)) return Err::none();
  std::string parent = dirName(dir);
  if (parent != dir && !parent.empty() && parent != "." && parent != "/") {
    if (Err e = makeDirs(parent, mode)) return e;
  }
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return Err::of(errnoText("mkdir", dir, errno));
  if (!isDir(dir)) return Err::of(errnoText("mkdir", dir, ENOTDIR));
  return Err::none();
}

Result<std::string> makeTempDir(const std::string& pattern) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string prefix = pattern.substr(0, pattern.find('*'));
  std::string templ = base + "/" + prefix + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return fail<std::string>(errnoText("mkdirtemp", templ, errno));
  return ok(std::string(buf.data()));
}

void removeAll(const std::string& path) {
  if (path.empty() || path == "/") return;
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p) == 0 ? 0 : 0; }, 16,
      FTW_DEPTH | FTW_PHYS);
}

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail<std::string>(errnoText("open", path, errno));
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail<std::string>(errnoText("read", path, e));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok(std::move(data));
}

Err writeFile(const std::string& path, std::string_view data, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Err::of(errnoText("open", path, errno));
  // An existing file keeps its old mode through O_CREAT; set it explicitly.
  ::fchmod(fd, mode);
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return Err::of(errnoText("write", path, e));
    }
    off += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Err::of(errnoText("close", path, errno));
  return Err::none();
}

Err writeNewFile(const std::string& path, std::string_view data, unsigned mode, bool* taken) {
  if (taken) *taken = false;
  // O_NOFOLLOW: a planted link under the new name must not redirect the write elsewhere.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    int e = errno;
    if (e == EEXIST && taken) *taken = true;
    return Err::of(errnoText("open", path, e));
  }
  // The umask may have taken bits away; the mode is meant as given.
  ::fchmod(fd, mode);
  size_t off = 0;
  int e = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      e = errno;
      break;
    }
    off += static_cast<size_t>(n);
  }
  // The bytes reach the disk before the call reports the file as written: a power cut right
  // after must not leave an empty file where the caller said there is one.
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) {
    ::unlink(path.c_str());
    return Err::of(errnoText("write", path, e));
  }
  // And the new name in its folder, which is a write of the folder's own.
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return Err::of(errnoText("open", dir, errno));
  e = ::fsync(dfd) != 0 ? errno : 0;
  ::close(dfd);
  if (e != 0) return Err::of(errnoText("sync", dir, e));
  return Err::none();
}

Err renameReplace(const std::string& from, const std::string& to) {
  // Without the flush a rename can reach the disk before the data it names, and a crash would
  // leave an empty file under the final name.
  int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err::of(errnoText("open", from, errno));
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return Err::of(errnoText("sync", from, e));
  }
  ::close(fd);
  if (::rename(from.c_str(), to.c_str()) != 0) return Err::of(errnoText("rename", from + " " + to, errno));
  return Err::none();
}

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool isDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularOrOther(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

Result<std::vector<DirEntry>> listDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return fail<std::vector<DirEntry>>(errnoText("open", dir, errno));
  std::vector<DirEntry> out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    out.push_back({name, isDir(dir + "/" + name)});
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return ok(std::move(out));
}

}  // namespace zel
