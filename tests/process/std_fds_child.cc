// A program for the process runner's tests, in two roles.
//   std_fds_child fds               the tool: prints the numbers of its open descriptors
//   std_fds_child run OUT [start]   the program: closes every descriptor above 2 it was given,
//                                   optionally settles its start as the product does, runs
//                                   itself as the tool and writes what came back to OUT
// The tests start the second role with some standard descriptors closed.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/startup.h"

namespace {

std::string openDescriptors() {
  std::string out;
  for (int fd = 0; fd < 1024; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) out += (out.empty() ? "" : " ") + std::to_string(fd);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "fds") == 0) {
    std::string line = openDescriptors() + "\n";
    return ::write(1, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
  }
  if (argc < 3 || std::strcmp(argv[1], "run") != 0) return 2;
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  const bool settled = argc >= 4 && std::strcmp(argv[3], "start") == 0;
  if (settled) zel::secureProcessStart();
  const std::string own = openDescriptors();
  zel::ProcessSpec tool;
  tool.program = "/proc/self/exe";
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) tool.program.assign(self, static_cast<size_t>(n));
  tool.args = {"fds"};
  tool.deadline = std::chrono::milliseconds(20000);
  zel::ProcessResult r = zel::runProcess(tool);
  std::string report = "own=" + own + "\nout=" + r.out + "err=" + r.err + "\nerror=" + r.runError.text + "\n";
  return zel::writeFile(argv[2], report, 0600) ? 1 : 0;
}
