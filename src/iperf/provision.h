// Making the iperf3 client runnable: unpack the embedded payload into the per-user work
// directory (or a temporary one), or find an installed iperf3 when there is no payload.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/err.h"

namespace zel {

struct IperfProvision {
  std::string workDir;
  std::string iperfPath;
  std::function<void()> cleanup;  // only for a temporary directory
  Err err;
};

IperfProvision prepareIperf();
// The same with a given payload (tests).
IperfProvision prepareIperfWith(std::string_view payload);

struct WorkDir {
  std::string path;
  bool perUser = false;
  Err err;
};
WorkDir iperfWorkDir(std::string_view payload);
bool embedExtracted(const std::string& dir, std::string_view payload);
Err extractEmbedZip(std::string_view zipBytes, const std::string& dir);
std::string findIperfBinary(const std::string& dir);

}  // namespace zel
