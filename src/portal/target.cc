#include "portal/target.h"

#include "base/text.h"

namespace zel {

std::vector<std::string> Target::testNames() const {
  std::vector<std::string> names;
  if (DoDNS) names.emplace_back("dns");
  if (DoPing) names.emplace_back("ping");
  if (DoHTTP) {
    names.emplace_back("http");
    names.emplace_back("https");
  }
  if (!TCPPorts.empty()) names.emplace_back("tcp");
  if (DoIperf) {
    names.emplace_back("traceroute");
    names.emplace_back("upload");
    names.emplace_back("download");
  }
  return names;
}

int64_t Target::httpPortFor(std::string_view scheme) const {
  std::string s = toLower(scheme);
  // The configured port belongs to the target's own scheme only; the other scheme of the
  // same target keeps its standard port.
  if (HTTPPort >= 1 && HTTPPort <= 65535 && equalFold(HTTPScheme, s)) return HTTPPort;
  return s == "http" ? 80 : 443;
}

std::string Target::httpPath() const {
  std::string p = trim(HTTPPath);
  if (p.empty()) return "/";
  if (p.front() == '/') return p;
  return "/" + p;
}

}  // namespace zel
