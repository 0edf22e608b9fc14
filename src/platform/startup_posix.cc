#include "platform/startup.h"

#include <fcntl.h>
#include <unistd.h>

namespace zel {

void secureProcessStart() {
  // A program started with standard descriptors closed (a service or a scheduled task may do
  // that) would hand them out to the next files and pipes it opens; what is printed would then
  // land in them. /dev/null takes their places first.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}
void keepTlsLibraryUnconfigured() {}
unsigned childErrorMode() { return 0; }

}  // namespace zel
