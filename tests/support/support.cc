#include "support/support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/fs.h"
#include "platform/net.h"

namespace zel::test {

std::string sourceDir() { return ZEL_SOURCE_DIR; }
std::string binaryDir() { return ZEL_BINARY_DIR; }

TempDir::TempDir() {
  auto r = makeTempDir("zel-test-*");
  path = r.value;
  if (!r.ok()) std::abort();
}

TempDir::~TempDir() { removeAll(path); }

bool waitForPort(const std::string& host, int port, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!tcpConnectClose(host, port, std::chrono::milliseconds(200))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace zel::test
