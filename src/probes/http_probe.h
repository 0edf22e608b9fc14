// HTTP probe: one GET to a target over one chosen probe address. The TCP connection goes to
// the probe address while the URL, the Host header and the TLS server name carry the
// target's host name, so every address from the DNS check is tested as a server for the name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  std::string error;   // the name has no ASCII form: the URL parser's text
};

// The probe's plan: scheme trimmed and lower-cased ("http", anything else "https"), the
// target's port and path for it, and the probe address in place of a literal target host.
// The URL is the one requested: the path as given (dot segments stay), with what a request
// line cannot carry percent-encoded, and an internationalised name in its ASCII form, which
// is also the Host header and the TLS server name.
httpPlan planHTTP(const std::string& ip, const std::string& scheme, const Target& t);

// path with every byte that a request target cannot carry (controls, blanks, bytes beyond
// ASCII and " < > \ ^ ` { | }) written as %XX; "%" escapes, "?" and "#" keep their meaning.
std::string encodeRequestPath(std::string_view path);

// Bodies are read up to this many bytes and then closed.
inline constexpr size_t kHTTPBodyLimit = 4096;

// One GET over ip (scope and via are the addrProbe's words). OK for a status 200..399. Never
// fails as a whole: failures are OK false with an Error text.
httpResult runHTTP(const std::string& ip, const std::string& scope, const std::string& via,
                   const std::string& scheme, const Target& t);

}  // namespace zel
