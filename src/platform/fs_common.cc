#include "platform/fs.h"

namespace zel {

// Archive entry names and tool paths may use either separator whatever the host system is,
// so both count here on every platform.
std::string baseName(const std::string& path) {
  std::string s = path;
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  size_t p = s.find_last_of("/\\");
  return p == std::string::npos ? s : s.substr(p + 1);
}

}  // namespace zel
