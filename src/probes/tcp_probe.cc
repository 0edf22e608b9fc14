#include "probes/tcp_probe.h"

#include <chrono>

#include "base/text.h"
#include "platform/net.h"
#include "probes/address.h"

namespace zel {
namespace {
constexpr auto kConnectLimit = std::chrono::seconds(3);
constexpr size_t kErrorLimit = 180;
}  // namespace

std::string tcpServiceName(int64_t port) {
  switch (port) {
    case 22: return "SSH";
    case 25: return "SMTP";
    case 443: return "HTTPS";
    case 3389: return "RDP";
    default: return std::to_string(port);
  }
}

tcpResult runTCP(const std::string& ip, const std::string& scope, const std::string& via, int64_t port) {
  tcpResult r;
  r.IP = ip;
  r.Scope = scope;
  r.Via = via;
  r.Port = port;
  r.Service = tcpServiceName(port);
  // The port is checked first so that a bad port is named even when the address is bad too.
  if (port < 1 || port > 65535) {
    r.Error = "ungültiger Port";
    return r;
  }
  if (!safeTraceHost(ip)) {
    r.Error = "ungültige IP";
    return r;
  }
  // The platform writes the endpoint itself, bracketing an IPv6 address; IP stays as given.
  const auto start = std::chrono::steady_clock::now();
  Err err = tcpConnectClose(ip, static_cast<int>(port), kConnectLimit);
  r.ElapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (err) {
    r.Error = trimCut(err.text, kErrorLimit);
    return r;
  }
  r.OK = true;
  return r;
}

}  // namespace zel
