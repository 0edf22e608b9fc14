#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "platform/net.h"

namespace zel {
namespace {

struct AddrInfoDeleter {
  void operator()(addrinfo* a) const {
    if (a) ::freeaddrinfo(a);
  }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

struct Lookup {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  int rc = 0;
  AddrInfoPtr res;
};

// getaddrinfo has no time limit of its own: it runs on a detached thread that owns its share
// of the state, and the caller stops waiting at the limit.
Result<AddrInfoPtr> lookup(const std::string& host, const std::string& service, int socktype,
                           std::chrono::milliseconds limit) {
  // An address written as numbers needs no resolver: getaddrinfo answers it at once, and no
  // thread is started for it.
  addrinfo numeric{};
  numeric.ai_family = AF_UNSPEC;
  numeric.ai_socktype = socktype;
  numeric.ai_flags = AI_NUMERICHOST;
  addrinfo* direct = nullptr;
  if (::getaddrinfo(host.c_str(), service.empty() ? nullptr : service.c_str(), &numeric, &direct) == 0)
    return ok(AddrInfoPtr(direct));
  auto st = std::make_shared<Lookup>();
  std::thread([st, host, service, socktype] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socktype;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), service.empty() ? nullptr : service.c_str(), &hints, &res);
    std::lock_guard<std::mutex> g(st->mu);
    st->rc = rc;
    st->res.reset(res);
    st->done = true;
    st->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> g(st->mu);
  if (!st->cv.wait_for(g, limit, [&] { return st->done; }))
    return fail<AddrInfoPtr>("lookup " + host + ": i/o timeout");
  if (st->rc != 0) {
    std::string why = st->rc == EAI_NONAME || st->rc == EAI_NODATA ? "no such host" : ::gai_strerror(st->rc);
    return fail<AddrInfoPtr>("lookup " + host + ": " + toLower(why));
  }
  return ok(std::move(st->res));
}

std::string addrText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    auto* s6 = reinterpret_cast<const sockaddr_in6*>(sa);
    if (IN6_IS_ADDR_V4MAPPED(&s6->sin6_addr)) {
      ::inet_ntop(AF_INET, &s6->sin6_addr.s6_addr[12], buf, sizeof buf);
    } else {
      ::inet_ntop(AF_INET6, &s6->sin6_addr, buf, sizeof buf);
    }
  }
  return buf;
}

}  // namespace

std::string udpLocalAddressToward(const std::string& host, int port, std::chrono::milliseconds limit) {
  auto res = lookup(host, std::to_string(port), SOCK_DGRAM, limit);
  if (!res.ok()) return "";
  for (addrinfo* a = res.value.get(); a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      sockaddr_storage local{};
      socklen_t len = sizeof local;
      std::string out;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0)
        out = addrText(reinterpret_cast<sockaddr*>(&local));
      ::close(fd);
      return out;
    }
    ::close(fd);
  }
  return "";
}

Err tcpConnectClose(const std::string& ip, int port, std::chrono::milliseconds limit) {
  const std::string ep = joinHostPort(ip, port);
  sockaddr_storage ss{};
  socklen_t len = 0;
  auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (::inet_pton(AF_INET, ip.c_str(), &s4->sin_addr) == 1) {
    s4->sin_family = AF_INET;
    s4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *s4;
  } else if (::inet_pton(AF_INET6, ip.c_str(), &s6->sin6_addr) == 1) {
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(static_cast<uint16_t>(port));
    len = sizeof *s6;
  } else {
    return Err::of("dial tcp " + ep + ": address " + ip + ": not an IP address");
  }
  int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Err::of("dial tcp " + ep + ": socket: " + toLower(std::strerror(errno)));
  Err result;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    if (errno != EINPROGRESS) {
      result = Err::of("dial tcp " + ep + ": connect: " + toLower(std::strerror(errno)));
    } else {
      pollfd p{fd, POLLOUT, 0};
      int rc;
      do {
        rc = ::poll(&p, 1, static_cast<int>(limit.count()));
      } while (rc < 0 && errno == EINTR);
      if (rc == 0) {
        result = Err::of("dial tcp " + ep + ": i/o timeout");
      } else {
        int soerr = 0;
        socklen_t sl = sizeof soerr;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &sl);
        if (rc < 0) soerr = errno;
        if (soerr != 0) result = Err::of("dial tcp " + ep + ": connect: " + toLower(std::strerror(soerr)));
      }
    }
  }
  ::close(fd);
  return result;
}

Result<std::vector<std::string>> resolveSystem(const std::string& name, std::chrono::milliseconds limit) {
  auto res = lookup(name, "", SOCK_STREAM, limit);
  if (!res.ok()) return {{}, res.err};
  std::vector<std::string> out;
  for (addrinfo* a = res.value.get(); a; a = a->ai_next) {
    std::string t = addrText(a->ai_addr);
    if (!t.empty()) out.push_back(t);
  }
  return ok(std::move(out));
}

}  // namespace zel
