#include "probes/dns_check.h"

#include <ares.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "base/text.h"
#include "platform/net.h"
#include "platform/os.h"
#include "platform/socket_wait.h"
#include "probes/address.h"

namespace zel {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kLookupLimit{4000};
// The A and AAAA queries of a lookup run side by side, each sent up to twice to the one server;
// c-ares doubles the wait for the second try, so a query that gets no answer is given up after
// three times the first wait. That must end well before the deadline: when one family is never
// answered (a server or middlebox that drops AAAA), the lookup then ends with the other
// family's answer instead of losing it to the cut. The first wait is a quarter of the time left,
// at most 1 s: with the full 4 s a silent family is given up after 3 s.
constexpr int kUDPTries = 2;
constexpr int64_t kUDPFirstTryMaxMs = 1000;

int64_t elapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// ---- c-ares channel pinned to one server ----

struct ChannelDeleter {
  void operator()(ares_channeldata* c) const { ares_destroy(c); }
};
using Channel = std::unique_ptr<ares_channeldata, ChannelDeleter>;

struct ServerAddr {
  IPValue ip{};
  bool v6 = false;
  int port = 0;
  std::string csv;  // the address and port as c-ares reads them ("192.0.2.1:53", "[::1]:53")
};

// A name a DNS server may be given by: dot-separated labels of ASCII letters, digits and
// hyphens (1 to 63 characters, no hyphen at either end), at most 253 characters without a final
// dot, and a last label that is not all digits (that would read as a short IPv4 form such as
// "1.2.3").
bool isHostName(std::string_view h) {
  if (!h.empty() && h.back() == '.') h.remove_suffix(1);
  if (h.empty() || h.size() > 253) return false;
  bool lastAllDigits = true;
  for (const std::string& label : split(h, '.')) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    lastAllDigits = true;
    for (char c : label) {
      const bool digit = c >= '0' && c <= '9';
      if (!digit && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') return false;
      lastAllDigits = lastAllDigits && digit;
    }
  }
  return !lastAllDigits;
}

// The server text in host:port form, its host an address literal or a host name. A name is
// looked up once with the system resolver and the first address it gives is used for every
// query of the lookup. A text that is neither fails: quietly dropping a server the DNS client
// cannot read would leave the machine's own DNS servers in charge.
Result<ServerAddr> parseServer(const std::string& server, Clock::time_point end, const SystemResolver& resolve) {
  const size_t colon = server.rfind(':');
  if (colon == std::string::npos) return fail<ServerAddr>("missing port in server address");
  std::string host = server.substr(0, colon);
  const std::string portText = server.substr(colon + 1);
  bool bracketed = false;
  if (startsWith(host, "[")) {
    if (!endsWith(host, "]") || host.size() < 2) return fail<ServerAddr>("missing ']' in server address");
    host = host.substr(1, host.size() - 2);
    bracketed = true;
  } else if (host.find(':') != std::string::npos) {
    return fail<ServerAddr>("too many colons in server address (an IPv6 server is written [address]:port)");
  }
  ServerAddr out;
  bool digits = !portText.empty() && portText.size() <= 5;
  for (char c : portText) digits = digits && c >= '0' && c <= '9';
  out.port = digits ? std::stoi(portText) : 0;
  if (out.port < 1 || out.port > 65535) return fail<ServerAddr>("invalid port in server address");

  std::string address = host;
  if (!parseIP(host)) {
    if (bracketed || !isHostName(host))
      return fail<ServerAddr>("server address is neither an IP address nor a host name");
    const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
    auto found = resolve(host, std::max(left, milliseconds(0)));
    if (!found.ok()) return {{}, found.err};
    address.clear();
    for (const std::string& a : found.value) {
      if (parseIP(a)) {
        address = a;
        break;
      }
    }
    if (address.empty()) return fail<ServerAddr>("lookup " + host + ": no such host");
  }
  out.ip = *parseIP(address);
  out.v6 = address.find(':') != std::string::npos;
  out.csv = joinHostPort(address, out.port);
  return ok(out);
}

IPValue fromV4Bytes(const void* p) {
  IPValue ip{};
  ip[10] = ip[11] = 0xff;
  std::memcpy(ip.data() + 12, p, 4);
  return ip;
}

IPValue fromV6Bytes(const void* p) {
  IPValue ip{};
  std::memcpy(ip.data(), p, 16);
  return ip;
}

// After setting the server, read back what the channel holds: exactly the one server asked
// for, or the lookup is not made.
Err checkServers(ares_channel ch, const ServerAddr& want) {
  ares_addr_port_node* list = nullptr;
  if (ares_get_servers_ports(ch, &list) != ARES_SUCCESS) return Err::of("DNS client: cannot read its servers");
  bool same = list != nullptr && list->next == nullptr && list->udp_port == want.port;
  if (same) {
    if (list->family == AF_INET) same = !want.v6 && fromV4Bytes(&list->addr.addr4) == want.ip;
    else if (list->family == AF_INET6) same = want.v6 && fromV6Bytes(&list->addr.addr6) == want.ip;
    else same = false;
  }
  ares_free_data(list);
  return same ? Err::none() : Err::of("DNS client did not take the server address");
}

Result<Channel> makeChannel(const ServerAddr& addr, Clock::time_point end) {
  static std::once_flag once;
  static int initStatus = ARES_SUCCESS;
  std::call_once(once, [] { initStatus = ares_library_init(ARES_LIB_INIT_ALL); });
  if (initStatus != ARES_SUCCESS) return fail<Channel>(std::string("DNS client: ") + ares_strerror(initStatus));
  const int64_t leftMs = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
  const int firstTryMs = static_cast<int>(std::clamp<int64_t>(leftMs / 4, 1, kUDPFirstTryMaxMs));

  // Nothing of the machine's resolver configuration may reach the channel: no resolv.conf
  // servers, search domains, sort list or hosts file, and no TCP (truncated answers are used
  // as they are). The server's own answer code is passed through, so that a refusal or a
  // server failure is reported as such rather than as an unreachable server.
  char lookups[] = "b";
  char resolvconf[] = "/dev/null";
  ares_options o{};
  int mask = 0;
  o.flags = ARES_FLAG_IGNTC | ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES | ARES_FLAG_NOCHECKRESP;
  mask |= ARES_OPT_FLAGS;
  o.timeout = firstTryMs;
  mask |= ARES_OPT_TIMEOUTMS;
  o.tries = kUDPTries;
  mask |= ARES_OPT_TRIES;
  o.ndots = 1;
  mask |= ARES_OPT_NDOTS;
  o.servers = nullptr;
  o.nservers = 0;
  mask |= ARES_OPT_SERVERS;
  o.domains = nullptr;
  o.ndomains = 0;
  mask |= ARES_OPT_DOMAINS;
  o.lookups = lookups;
  mask |= ARES_OPT_LOOKUPS;
  o.sortlist = nullptr;
  o.nsort = 0;
  mask |= ARES_OPT_SORTLIST;
  o.resolvconf_path = resolvconf;
  mask |= ARES_OPT_RESOLVCONF;
  mask |= ARES_OPT_NOROTATE;

  ares_channel raw = nullptr;
  int st = ares_init_options(&raw, &o, mask);
  Channel ch(raw);
  if (st != ARES_SUCCESS) return fail<Channel>(std::string("DNS client: ") + ares_strerror(st));
  st = ares_set_servers_ports_csv(ch.get(), addr.csv.c_str());
  if (st != ARES_SUCCESS) return fail<Channel>("DNS client did not take the server address");
  if (Err e = checkServers(ch.get(), addr)) return {{}, e};
  return ok(std::move(ch));
}

struct LookupState {
  bool done = false;
  int status = ARES_ECANCELLED;
  std::vector<std::string> v4, v6;
};

void onAddrInfo(void* arg, int status, int /*timeouts*/, ares_addrinfo* res) {
  auto* st = static_cast<LookupState*>(arg);
  st->done = true;
  st->status = status;
  if (status == ARES_SUCCESS && res) {
    for (ares_addrinfo_node* n = res->nodes; n; n = n->ai_next) {
      if (!n->ai_addr) continue;
      if (n->ai_family == AF_INET) {
        st->v4.push_back(canonicalIP(fromV4Bytes(&reinterpret_cast<const sockaddr_in*>(n->ai_addr)->sin_addr)));
      } else if (n->ai_family == AF_INET6) {
        st->v6.push_back(
            canonicalIP(fromV6Bytes(&reinterpret_cast<const sockaddr_in6*>(n->ai_addr)->sin6_addr)));
      }
    }
  }
  if (res) ares_freeaddrinfo(res);
}

std::string statusText(int status) {
  switch (status) {
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
      return "no such host";
    case ARES_ETIMEOUT:
      return "i/o timeout";
    case ARES_ECONNREFUSED:
      return "connection refused";
    case ARES_ESERVFAIL:
      return "server failure";
    case ARES_EREFUSED:
      return "query refused";
    default:
      return toLower(ares_strerror(status));
  }
}

// Runs the channel's sockets until the lookup ends or the deadline passes.
void drive(ares_channel ch, LookupState& st, Clock::time_point end, bool* timedOut) {
  while (!st.done) {
    const auto now = Clock::now();
    if (now >= end) {
      *timedOut = true;
      ares_cancel(ch);  // ends the lookup through its callback
      return;
    }
    ares_socket_t socks[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(ch, socks, ARES_GETSOCK_MAXNUM);
    std::vector<SocketWait> waits;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      const bool r = ARES_GETSOCK_READABLE(bits, i), w = ARES_GETSOCK_WRITABLE(bits, i);
      if (!r && !w) continue;
      waits.push_back(SocketWait{static_cast<int64_t>(socks[i]), r, w});
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - now);
    timeval maxTv{static_cast<decltype(maxTv.tv_sec)>(left.count() / 1000000),
                  static_cast<decltype(maxTv.tv_usec)>(left.count() % 1000000)};
    timeval tv{};
    const timeval* t = ares_timeout(ch, &maxTv, &tv);
    // Rounded up, so that a wait never ends just before a c-ares timer and spins.
    const milliseconds wait{static_cast<int64_t>(t->tv_sec) * 1000 + (t->tv_usec + 999) / 1000};
    const int n = waitSockets(waits, wait);
    if (n < 0) {
      ares_cancel(ch);
      return;
    }
    if (n == 0) {
      ares_process_fd(ch, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // timers only
      continue;
    }
    for (const auto& sw : waits) {
      if (!sw.readable && !sw.writable) continue;
      ares_process_fd(ch, sw.readable ? static_cast<ares_socket_t>(sw.handle) : ARES_SOCKET_BAD,
                      sw.writable ? static_cast<ares_socket_t>(sw.handle) : ARES_SOCKET_BAD);
    }
  }
}

void appendUnique(std::vector<std::string>& out, std::set<std::string>& seen, const std::vector<std::string>& in) {
  for (const auto& s : in) {
    auto ip = parseIP(trimBrackets(s));
    if (!ip) continue;
    std::string c = canonicalIP(*ip);
    if (seen.insert(c).second) out.push_back(std::move(c));
  }
}

}  // namespace

std::vector<std::string> publicDNSServers() {
  const std::string v = trim(getEnv("ZEL_IPERF_PUBLIC_DNS"));
  if (v.empty()) return {"8.8.8.8", "1.1.1.1"};
  std::vector<std::string> out;
  for (const auto& piece : split(v, ',')) {
    std::string s = trim(piece);
    if (s.empty()) continue;
    if (s.find(':') == std::string::npos) s += ":53";
    out.push_back(std::move(s));
  }
  if (out.empty()) out.push_back("8.8.8.8:53");
  return out;
}

Result<std::vector<std::string>> lookupWithResolver(milliseconds deadline, const std::string& name,
                                                    const std::string& server) {
  return lookupWithResolverVia(deadline, name, server, resolveSystem);
}

Result<std::vector<std::string>> lookupWithResolverVia(milliseconds deadline, const std::string& name,
                                                       const std::string& server, const SystemResolver& resolve) {
  const auto end = Clock::now() + deadline;
  auto addr = parseServer(server, end, resolve);
  if (!addr.ok()) return {{}, addr.err};
  auto ch = makeChannel(addr.value, end);
  if (!ch.ok()) return {{}, ch.err};

  LookupState st;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = ARES_AI_NOSORT;  // sorting would open sockets toward the answers
  ares_getaddrinfo(ch.value.get(), name.c_str(), nullptr, &hints, onAddrInfo, &st);
  bool timedOut = false;
  drive(ch.value.get(), st, end, &timedOut);

  // A and AAAA answers arrive in either order; IPv4 first keeps the list the same from run to run.
  std::vector<std::string> out = std::move(st.v4);
  out.insert(out.end(), st.v6.begin(), st.v6.end());
  // Cancelled at the deadline, c-ares still ends the lookup with what one family got: that
  // answer counts as well.
  if (st.status == ARES_SUCCESS && !out.empty()) return ok(std::move(out));
  if (timedOut) return fail<std::vector<std::string>>("lookup " + name + ": i/o timeout");
  if (st.status != ARES_SUCCESS) return fail<std::vector<std::string>>("lookup " + name + ": " + statusText(st.status));
  return fail<std::vector<std::string>>("lookup " + name + ": no such host");
}

std::vector<std::string> uniqueIPs(const std::vector<std::string>& in) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  appendUnique(out, seen, in);
  return out;
}

void splitPrivatePublic(const std::vector<std::string>& in, std::vector<std::string>* priv,
                        std::vector<std::string>* other) {
  for (const auto& s : in) {
    if (scopeOf(s) == "private") priv->push_back(s);
    else other->push_back(s);
  }
}

dnsResult runDNS(const std::string& host) { return runDNSWith(host, resolveSystem); }

dnsResult runDNSWith(const std::string& host, const SystemResolver& system, const PublicLookup& lookup) {
  dnsResult r;
  r.QName = host;

  if (isLiteralIP(host)) {
    const std::string ip = canonicalIP(*parseIP(trimBrackets(host)));
    r.System = dnsView{"literal", {ip}, "", 0};
    r.Public = r.System;
    r.OK = true;
    r.SameAnswers = true;
    splitPrivatePublic({ip}, &r.PrivateIPs, &r.PublicIPs);
    r.MissingPrivate = r.PrivateIPs.empty();
    r.MissingPublic = r.PublicIPs.empty();
    return r;
  }

  auto start = Clock::now();
  auto sys = system(host, kLookupLimit);
  r.System.Resolver = "system";
  r.System.IPs = uniqueIPs(sys.value);
  r.System.ElapsedMs = elapsedMs(start);
  if (!sys.ok()) {
    r.System.IPs.clear();
    r.System.Error = sys.err.text;
  }

  start = Clock::now();
  std::vector<std::string> asked, errors, collected;
  for (std::string server : publicDNSServers()) {
    if (server.find(':') == std::string::npos) server += ":53";
    auto res = lookup(kLookupLimit, host, server);
    asked.push_back(server);
    if (!res.ok()) errors.push_back(server + ": " + res.err.text);
    else collected.insert(collected.end(), res.value.begin(), res.value.end());
  }
  r.Public.Resolver = join(asked, ",");
  r.Public.IPs = uniqueIPs(collected);
  r.Public.ElapsedMs = elapsedMs(start);
  if (r.Public.IPs.empty() && !errors.empty()) r.Public.Error = join(errors, "; ");

  std::vector<std::string> both = r.System.IPs;
  both.insert(both.end(), r.Public.IPs.begin(), r.Public.IPs.end());
  splitPrivatePublic(uniqueIPs(both), &r.PrivateIPs, &r.PublicIPs);

  const std::set<std::string> sysSet(r.System.IPs.begin(), r.System.IPs.end());
  r.SameAnswers = r.System.IPs.size() == r.Public.IPs.size();
  for (const auto& ip : r.Public.IPs) r.SameAnswers = r.SameAnswers && sysSet.count(ip) > 0;

  r.MissingPrivate = r.PrivateIPs.empty();
  r.MissingPublic = r.PublicIPs.empty();

  if (!r.System.IPs.empty() && !r.Public.IPs.empty()) {
    r.OK = true;
    if (r.PrivateIPs.empty()) r.Error = "keine private Adresse (RFC1918) in System- oder Public-DNS";
  } else {
    std::vector<std::string> why;
    if (r.System.IPs.empty()) why.push_back("System-DNS ohne Antwort");
    if (r.Public.IPs.empty()) why.push_back("Public-DNS ohne Antwort");
    r.Error = join(why, "; ");
  }
  return r;
}

std::vector<addrProbe> addrsFromDNS(const std::optional<dnsResult>& r) {
  std::vector<addrProbe> out;
  if (!r) return out;
  const auto sysIPs = uniqueIPs(r->System.IPs), pubIPs = uniqueIPs(r->Public.IPs);
  const std::set<std::string> sys(sysIPs.begin(), sysIPs.end());
  const std::set<std::string> pub(pubIPs.begin(), pubIPs.end());
  std::vector<std::string> all = r->System.IPs;
  all.insert(all.end(), r->Public.IPs.begin(), r->Public.IPs.end());
  for (const auto& ip : uniqueIPs(all)) {
    const bool inSys = sys.count(ip) > 0, inPub = pub.count(ip) > 0;
    out.push_back(addrProbe{ip, scopeOf(ip), inSys && inPub ? "system+public-dns" : inSys ? "system" : "public-dns"});
  }
  return out;
}

}  // namespace zel
