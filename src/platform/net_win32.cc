#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "platform/net.h"
#include "platform/wide_win32.h"
#include "platform/winsock_win32.h"

namespace zel {
namespace {

struct AddrInfoDeleter {
  void operator()(ADDRINFOW* a) const {
    if (a) ::FreeAddrInfoW(a);
  }
};
using AddrInfoPtr = std::unique_ptr<ADDRINFOW, AddrInfoDeleter>;

// Closes its socket when the scope ends.
struct Socket {
  SOCKET s = INVALID_SOCKET;
  explicit Socket(SOCKET h) : s(h) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (s != INVALID_SOCKET) ::closesocket(s);
  }
};

// The words Linux prints for the same conditions, so that a result reads alike whichever
// system measured it; anything else in Windows' own words.
std::string socketErrorText(int code) {
  switch (code) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT: return "connection timed out";
    case WSAENETUNREACH: return "network is unreachable";
    case WSAEHOSTUNREACH: return "no route to host";
    case WSAENETDOWN: return "network is down";
    case WSAEHOSTDOWN: return "host is down";
    case WSAECONNRESET: return "connection reset by peer";
    case WSAEADDRNOTAVAIL: return "cannot assign requested address";
    case WSAEAFNOSUPPORT: return "address family not supported by protocol";
    case WSAEACCES: return "permission denied";
    default: return winErrorText(static_cast<unsigned long>(code));
  }
}

std::string lookupErrorText(int code) {
  switch (code) {
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA: return "no such host";
    case WSATRY_AGAIN: return "temporary failure in name resolution";
    case WSANO_RECOVERY: return "non-recoverable failure in name resolution";
    default: return winErrorText(static_cast<unsigned long>(code));
  }
}

// Not inherited by child processes, which the probes start while sockets may be open. Windows 7
// without its service pack does not know the flag and refuses it.
SOCKET openSocket(int family, int type, int protocol) {
  SOCKET s = ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL)
    s = ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (s != INVALID_SOCKET && family == AF_INET6) {
    // Dual-stack as on Linux (Windows defaults to IPv6 only): an IPv4-mapped address then
    // reaches its IPv4 host instead of failing.
    DWORD off = 0;
    ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off), sizeof off);
  }
  return s;
}

struct Lookup {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  int rc = 0;
  AddrInfoPtr res;
};

// GetAddrInfoW has no time limit of its own: it runs on a detached thread that owns its share
// of the state, and the caller stops waiting at the limit.
Result<AddrInfoPtr> lookup(const std::string& host, const std::string& service, int socktype,
                           std::chrono::milliseconds limit) {
  // Windows answers an empty name with the addresses of this computer; elsewhere it names nothing.
  if (host.empty()) return fail<AddrInfoPtr>("lookup : no such host");
  ensureWinsock();
  // An address written as numbers needs no resolver: GetAddrInfoW answers it at once, and no
  // thread is started for it.
  ADDRINFOW numeric{};
  numeric.ai_family = AF_UNSPEC;
  numeric.ai_socktype = socktype;
  numeric.ai_flags = AI_NUMERICHOST;
  ADDRINFOW* direct = nullptr;
  const std::wstring wideHost = widen(host), wideService = widen(service);
  if (::GetAddrInfoW(wideHost.c_str(), wideService.empty() ? nullptr : wideService.c_str(), &numeric,
                     &direct) == 0)
    return ok(AddrInfoPtr(direct));
  auto st = std::make_shared<Lookup>();
  std::thread([st, name = wideHost, svc = wideService, socktype] {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socktype;
    ADDRINFOW* res = nullptr;
    int rc = ::GetAddrInfoW(name.c_str(), svc.empty() ? nullptr : svc.c_str(), &hints, &res);
    std::lock_guard<std::mutex> g(st->mu);
    st->rc = rc;
    st->res.reset(res);
    st->done = true;
    st->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> g(st->mu);
  if (!st->cv.wait_for(g, limit, [&] { return st->done; }))
    return fail<AddrInfoPtr>("lookup " + host + ": i/o timeout");
  if (st->rc != 0) return fail<AddrInfoPtr>("lookup " + host + ": " + lookupErrorText(st->rc));
  return ok(std::move(st->res));
}

std::string v4Text(const unsigned char* b) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

// RFC 5952 form, written here because InetNtopW's differs between Windows versions (dotted
// tails on some tunnel and compatible addresses). An IPv4-mapped address is shown as its
// IPv4 address, as on the POSIX side.
std::string v6Text(const unsigned char* b) {
  static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(b, kMappedPrefix, sizeof kMappedPrefix) == 0) return v4Text(b + 12);
  unsigned g[8];
  for (int i = 0; i < 8; ++i) g[i] = static_cast<unsigned>(b[2 * i]) << 8 | b[2 * i + 1];
  // The longest run of two or more zero groups becomes "::"; of equal runs the first.
  int runStart = -1, runLen = 1;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > runLen) {
      runStart = i;
      runLen = j - i;
    }
    i = j;
  }
  std::string out;
  char buf[8];
  for (int i = 0; i < 8; ++i) {
    if (i == runStart) {
      out += "::";
      i += runLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    std::snprintf(buf, sizeof buf, "%x", g[i]);
    out += buf;
  }
  return out;
}

}  // namespace

std::string addrText(const sockaddr* sa) {
  if (sa->sa_family == AF_INET)
    return v4Text(reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr));
  if (sa->sa_family == AF_INET6) return v6Text(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr.s6_addr);
  return "";
}

std::string udpLocalAddressToward(const std::string& host, int port, std::chrono::milliseconds limit) {
  auto res = lookup(host, std::to_string(port), SOCK_DGRAM, limit);
  if (!res.ok()) return "";
  for (ADDRINFOW* a = res.value.get(); a; a = a->ai_next) {
    Socket sock(openSocket(a->ai_family, SOCK_DGRAM, IPPROTO_UDP));
    if (sock.s == INVALID_SOCKET) continue;
    if (::connect(sock.s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) continue;
    sockaddr_storage local{};
    int len = sizeof local;
    if (::getsockname(sock.s, reinterpret_cast<sockaddr*>(&local), &len) != 0) return "";
    return addrText(reinterpret_cast<sockaddr*>(&local));
  }
  return "";
}

Err tcpConnectClose(const std::string& ip, int port, std::chrono::milliseconds limit) {
  const std::string ep = joinHostPort(ip, port);
  ensureWinsock();
  sockaddr_storage ss{};
  int len = 0;
  auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
  const std::wstring wip = widen(ip);
  if (::InetPtonW(AF_INET, wip.c_str(), &s4->sin_addr) == 1) {
    s4->sin_family = AF_INET;
    s4->sin_port = htons(static_cast<u_short>(port));
    len = sizeof *s4;
  } else if (::InetPtonW(AF_INET6, wip.c_str(), &s6->sin6_addr) == 1) {
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(static_cast<u_short>(port));
    len = sizeof *s6;
  } else {
    return Err::of("dial tcp " + ep + ": address " + ip + ": not an IP address");
  }
  Socket sock(openSocket(ss.ss_family, SOCK_STREAM, IPPROTO_TCP));
  if (sock.s == INVALID_SOCKET) return Err::of("dial tcp " + ep + ": socket: " + socketErrorText(::WSAGetLastError()));
  u_long nonBlocking = 1;
  if (::ioctlsocket(sock.s, FIONBIO, &nonBlocking) != 0)
    return Err::of("dial tcp " + ep + ": socket: " + socketErrorText(::WSAGetLastError()));
  if (::connect(sock.s, reinterpret_cast<sockaddr*>(&ss), len) == 0) return Err::none();
  if (const int e = ::WSAGetLastError(); e != WSAEWOULDBLOCK)
    return Err::of("dial tcp " + ep + ": connect: " + socketErrorText(e));
  // select rather than WSAPoll: before Windows 10 2004, WSAPoll never reports a failed
  // connect and would wait out the limit. A failure shows in the exception set. (Windows retries
  // a refused SYN, so a refusal takes it a second or two, still inside the probe's limit.)
  fd_set wr, ex;
  FD_ZERO(&wr);
  FD_ZERO(&ex);
  FD_SET(sock.s, &wr);
  FD_SET(sock.s, &ex);
  const long long ms = std::max<long long>(0, limit.count());
  timeval tv{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
  const int rc = ::select(0, nullptr, &wr, &ex, &tv);
  if (rc == 0) return Err::of("dial tcp " + ep + ": i/o timeout");
  if (rc == SOCKET_ERROR) return Err::of("dial tcp " + ep + ": connect: " + socketErrorText(::WSAGetLastError()));
  int soerr = 0;
  int sl = sizeof soerr;
  ::getsockopt(sock.s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soerr), &sl);
  if (soerr == 0 && !FD_ISSET(sock.s, &wr)) soerr = WSAENOTCONN;
  if (soerr != 0) return Err::of("dial tcp " + ep + ": connect: " + socketErrorText(soerr));
  return Err::none();
}

Result<std::vector<std::string>> resolveSystem(const std::string& name, std::chrono::milliseconds limit) {
  auto res = lookup(name, "", SOCK_STREAM, limit);
  if (!res.ok()) return {{}, res.err};
  std::vector<std::string> out;
  for (ADDRINFOW* a = res.value.get(); a; a = a->ai_next) {
    std::string t = addrText(a->ai_addr);
    if (!t.empty()) out.push_back(t);
  }
  return ok(std::move(out));
}

}  // namespace zel
