// HTTP probe: one GET to a target over one chosen probe address. The TCP connection goes to
// the probe address while the URL, the Host header and the TLS server name carry the
// target's host name, so every address from the DNS check is tested as a server for the name.
#pragma once

#include <cstdint>
#include <string>

#include "portal/target.h"
#include "probes/records.h"

namespace zel {

// Where one probe goes, worked out from the probe address, the scheme and the target.
struct httpPlan {
  std::string scheme;  // "http" or "https"
  std::string host;    // URL host, Host header and TLS server name (IPv6 without brackets)
  int64_t port = 0;
  std::string url;     // "scheme://authority/path"; the port is always written
  std::string dial;    // probe address and port, IPv6 in brackets
};

// The probe's plan: scheme trimmed and lower-cased ("http", anything else "https"), the
// target's port and path for it, and the probe address in place of a literal target host.
httpPlan planHTTP(const std::string& ip, const std::string& scheme, const Target& t);

// Bodies are read up to this many bytes and then closed.
inline constexpr size_t kHTTPBodyLimit = 4096;

// One GET over ip (scope and via are the addrProbe's words). OK for a status 200..399. Never
// fails as a whole: failures are OK false with an Error text.
httpResult runHTTP(const std::string& ip, const std::string& scope, const std::string& via,
                   const std::string& scheme, const Target& t);

}  // namespace zel
