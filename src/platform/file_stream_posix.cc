#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "platform/file_stream.h"

namespace zel {
namespace {

std::string errnoText(const std::string& op, const std::string& path, int e) {
  return op + " " + path + ": " + toLower(std::strerror(e));
}

Err writeAll(int fd, const std::string& path, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Err::of(errnoText("write", path, errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return Err::none();
}

}  // namespace

Err writeFileFrom(const std::string& path, unsigned mode, const ChunkReader& read) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Err::of(errnoText("open", path, errno));
  // O_CREAT leaves the mode of an existing file alone; the file must end up with `mode`.
  if (::fchmod(fd, mode) != 0) {
    int e = errno;
    ::close(fd);
    return Err::of(errnoText("chmod", path, e));
  }
  std::vector<char> buf(64 * 1024);
  for (;;) {
    Result<size_t> got = read(buf.data(), buf.size());
    if (!got.ok()) {
      ::close(fd);
      return got.err;
    }
    if (got.value == 0) break;
    if (Err e = writeAll(fd, path, buf.data(), got.value)) {
      ::close(fd);
      return e;
    }
  }
  if (::close(fd) != 0) return Err::of(errnoText("close", path, errno));
  return Err::none();
}

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace zel
