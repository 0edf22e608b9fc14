#include "platform/link_posix.h"

// glibc's net/if.h before the kernel's headers: they then leave out what it defines.
#include <net/if.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/if_arp.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "platform/nl80211_posix.h"
#include "platform/os.h"

namespace zel {
namespace {

std::string readSmallFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str().substr(0, 1 << 20);
}

std::string addrText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

// The name of the interface that holds the address.
std::optional<std::string> interfaceOf(const std::string& ip) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> name;
  for (ifaddrs* a = list; a && !name; a = a->ifa_next) {
    if (a->ifa_addr && a->ifa_name && addrText(a->ifa_addr) == ip && !addrText(a->ifa_addr).empty()) name = a->ifa_name;
  }
  ::freeifaddrs(list);
  return name;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads through ioctls on a socket of the process's own network namespace (sysfs may show
// another one's devices when /sys was mounted outside it).
bool ifreqCall(int fd, const std::string& ifname, unsigned long req, ifreq* r) {
  std::memset(r, 0, sizeof *r);
  if (ifname.size() >= sizeof r->ifr_name) return false;
  std::memcpy(r->ifr_name, ifname.data(), ifname.size());
  return ::ioctl(fd, req, r) == 0;
}

std::string driverOf(int fd, const std::string& ifname) {
  ethtool_drvinfo info{};
  info.cmd = ETHTOOL_GDRVINFO;
  ifreq r;
  if (ifname.size() >= sizeof r.ifr_name) return "";
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.ifr_name, ifname.data(), ifname.size());
  r.ifr_data = reinterpret_cast<char*>(&info);
  if (::ioctl(fd, SIOCETHTOOL, &r) != 0) return "";
  return std::string(info.driver, ::strnlen(info.driver, sizeof info.driver));
}

// The interface's sysfs folder, only where it is this namespace's interface (same index); sysfs
// shows the devices of the namespace it was mounted in.
std::optional<std::string> sysfsDir(const std::string& ifname, int ifindex) {
  std::string dir = "/sys/class/net/" + ifname + "/";
  auto idx = parseInt(trim(readSmallFile(dir + "ifindex")));
  if (!idx || *idx != ifindex) return std::nullopt;
  return dir;
}

std::string devtypeOf(const std::string& uevent) {
  for (const std::string& line : split(uevent, '\n')) {
    if (startsWith(line, "DEVTYPE=")) return trim(line.substr(8));
  }
  return "";
}

// The 32 hexadecimal digits of /proc/net/ipv6_route as an address in canonical text form.
std::optional<std::string> hexIPv6(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  std::string grouped;
  for (size_t i = 0; i < 32; i += 4) grouped += std::string(i ? ":" : "") + std::string(hex.substr(i, 4));
  in6_addr a{};
  char buf[INET6_ADDRSTRLEN] = {};
  if (::inet_pton(AF_INET6, grouped.c_str(), &a) != 1 || IN6_IS_ADDR_UNSPECIFIED(&a) ||
      !::inet_ntop(AF_INET6, &a, buf, sizeof buf))
    return std::nullopt;
  return std::string(buf);
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream s(line);
  for (std::string f; s >> f;) out.push_back(f);
  return out;
}

std::optional<uint64_t> hexNumber(const std::string& s) {
  if (s.empty() || s.size() > 16) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<uint64_t>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<uint64_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<uint64_t>(c - 'A' + 10);
    else return std::nullopt;
  }
  return v;
}

}  // namespace

std::optional<std::string> ipv4GatewayFrom(const std::string& text, const std::string& ifname) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; addresses in the kernel's
  // byte order, as hexadecimal.
  std::optional<std::string> best;
  uint64_t bestMetric = UINT64_MAX;
  for (const std::string& line : split(text, '\n')) {
    auto f = fields(line);
    if (f.size() < 8 || f[0] != ifname) continue;
    auto dest = hexNumber(f[1]), gw = hexNumber(f[2]), flags = hexNumber(f[3]), mask = hexNumber(f[7]);
    auto metric = parseInt(f[6]);
    if (!dest || !gw || !flags || !mask || !metric || *dest != 0 || *mask != 0 || *gw == 0) continue;
    if (!(*flags & 0x1) || !(*flags & 0x2)) continue;  // RTF_UP and RTF_GATEWAY
    if (static_cast<uint64_t>(*metric) >= bestMetric) continue;
    in_addr a{};
    a.s_addr = static_cast<uint32_t>(*gw);
    char buf[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &a, buf, sizeof buf)) continue;
    best = buf;
    bestMetric = static_cast<uint64_t>(*metric);
  }
  return best;
}

std::optional<std::string> ipv6GatewayFrom(const std::string& text, const std::string& ifname) {
  // dest plen src splen nexthop metric refcnt use flags ifname
  std::optional<std::string> best;
  uint64_t bestMetric = UINT64_MAX;
  for (const std::string& line : split(text, '\n')) {
    auto f = fields(line);
    if (f.size() < 10 || f[9] != ifname || f[1] != "00") continue;
    if (f[0] != std::string(32, '0')) continue;
    auto nh = hexIPv6(f[4]);
    auto metric = hexNumber(f[5]);
    auto flags = hexNumber(f[8]);
    if (!nh || !metric || !flags || !(*flags & 0x1)) continue;  // RTF_UP
    if (*metric >= bestMetric) continue;
    std::string gw = *nh;
    if (startsWith(toLower(gw), "fe80:")) gw += "%" + ifname;
    best = gw;
    bestMetric = *metric;
  }
  return best;
}

LinkKind linkKindOf(int arphrd, const std::string& driver, const std::string& devtype, bool wireless) {
  switch (arphrd) {
    case ARPHRD_LOOPBACK:
      return LinkKind::Loopback;
    case ARPHRD_PPP:
    case ARPHRD_NONE:  // TUN devices, WireGuard
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_IP6GRE:
      return LinkKind::Tunnel;
    case ARPHRD_RAWIP:
      return LinkKind::Mobile;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
      return LinkKind::WiFi;
    case ARPHRD_ETHER:
      if (driver == "tun" || driver == "wireguard") return LinkKind::Tunnel;  // a TAP device
      if (wireless || devtype == "wlan") return LinkKind::WiFi;
      if (devtype == "wwan") return LinkKind::Mobile;
      return LinkKind::Wired;
    default:
      return LinkKind::Other;
  }
}

linkFacts localLinkFacts(const std::string& sourceIP) {
  linkFacts f;
  auto name = interfaceOf(sourceIP);
  if (!name) return f;
  const std::string& ifname = *name;
  f.Adapter = ifname;
  const int ifindex = static_cast<int>(::if_nametoindex(ifname.c_str()));

  Fd sock{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  int arphrd = -1;
  std::string driver;
  if (sock.fd >= 0) {
    ifreq r;
    if (ifreqCall(sock.fd, ifname, SIOCGIFMTU, &r) && r.ifr_mtu > 0) f.MTU = r.ifr_mtu;
    if (ifreqCall(sock.fd, ifname, SIOCGIFHWADDR, &r)) arphrd = r.ifr_hwaddr.sa_family;
    driver = driverOf(sock.fd, ifname);
  }
  const std::optional<std::string> sys = sysfsDir(ifname, ifindex);
  const bool wireless =
      sys && (::access((*sys + "phy80211").c_str(), F_OK) == 0 || ::access((*sys + "wireless").c_str(), F_OK) == 0);
  f.Kind = arphrd < 0 ? LinkKind::Unknown
                      : linkKindOf(arphrd, driver, sys ? devtypeOf(readSmallFile(*sys + "uevent")) : "", wireless);
  // Unknown speeds read as -1 or fail to read (EINVAL for a link that is down or virtual).
  if (auto speed = parseInt(trim(sys ? readSmallFile(*sys + "speed") : "")); speed && *speed > 0) f.SpeedMbps = *speed;

  if (f.Kind == LinkKind::WiFi) f.WiFi = queryWifi(ifindex);
  if (f.Kind != LinkKind::Loopback) {
    f.Gateway = contains(sourceIP, ":") ? ipv6GatewayFrom(readSmallFile("/proc/net/ipv6_route"), ifname)
                                       : ipv4GatewayFrom(readSmallFile("/proc/net/route"), ifname);
  }
  return f;
}

systemProxy currentSystemProxy() { return {}; }

}  // namespace zel
