#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/net.h"
#include "platform/socket_wait.h"
#include "platform/winsock_win32.h"
#include "support/support.h"

namespace zel {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct TestSocket {
  SOCKET s = INVALID_SOCKET;
  TestSocket(int family, int type) {
    ensureWinsock();
    s = ::socket(family, type, 0);
  }
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;
  ~TestSocket() { close(); }
  void close() {
    if (s != INVALID_SOCKET) ::closesocket(s);
    s = INVALID_SOCKET;
  }
};

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

// Binds to a free loopback port and returns it.
int bindLoopback(SOCKET s) {
  sockaddr_in a = loopback(0);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  int len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

bool haveIPv6Loopback() {
  TestSocket s(AF_INET6, SOCK_STREAM);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  return s.s != INVALID_SOCKET && ::bind(s.s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

int64_t msSince(Clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - t).count();
}

TEST(WinSockets, TcpConnectToListenerAndClosedPort) {
  TestSocket listener(AF_INET, SOCK_STREAM);
  const int port = bindLoopback(listener.s);
  ASSERT_GT(port, 0);
  ASSERT_EQ(::listen(listener.s, 4), 0);
  Err e = tcpConnectClose("127.0.0.1", port, milliseconds(3000));
  EXPECT_FALSE(e) << e.text;
  // An IPv4-mapped address reaches the IPv4 listener, as on a dual-stack Linux socket.
  e = tcpConnectClose("::ffff:127.0.0.1", port, milliseconds(3000));
  EXPECT_FALSE(e) << e.text;

  // A port held by a socket that does not listen refuses, and no other program can take it
  // meanwhile (a port closed after use may be someone else's by the time it is asked).
  // Windows retries a refused SYN for a second or two: the limit leaves room for that.
  const test::ClosedPort closed(test::ClosedPort::TCP);
  e = tcpConnectClose("127.0.0.1", closed.port, milliseconds(5000));
  EXPECT_EQ(e.text, "dial tcp 127.0.0.1:" + std::to_string(closed.port) + ": connect: connection refused");
  if (haveIPv6Loopback()) {
    const test::ClosedPort closed6(test::ClosedPort::TCP, true);
    const int port6 = closed6.port;
    e = tcpConnectClose("::1", port6, milliseconds(5000));
    EXPECT_EQ(e.text, "dial tcp [::1]:" + std::to_string(port6) + ": connect: connection refused");
  }
  EXPECT_EQ(tcpConnectClose("not-an-ip", 80, milliseconds(100)).text,
            "dial tcp not-an-ip:80: address not-an-ip: not an IP address");
}

TEST(WinSockets, TcpConnectGivesUpAtTheLimit) {
  // A listener that never accepts, with the smallest queue: once the queue is full the stack
  // drops further SYNs (Linux beneath Wine does), and the connect waits for its limit.
  TestSocket listener(AF_INET, SOCK_STREAM);
  const int port = bindLoopback(listener.s);
  ASSERT_GT(port, 0);
  ASSERT_EQ(::listen(listener.s, 0), 0);
  for (int i = 0; i < 8; ++i) {
    const auto start = Clock::now();
    Err e = tcpConnectClose("127.0.0.1", port, milliseconds(300));
    if (!e) continue;
    const int64_t took = msSince(start);
    if (e.text.find("refused") != std::string::npos) GTEST_SKIP() << "this stack refuses at a full queue";
    EXPECT_EQ(e.text, "dial tcp 127.0.0.1:" + std::to_string(port) + ": i/o timeout");
    EXPECT_GE(took, 280);
    // The limit is kept rather than the system's own connect time-out (21 s on Windows); the
    // bound leaves a loaded machine room.
    EXPECT_LT(took, 10000);
    return;
  }
  GTEST_SKIP() << "this stack accepted every connect";
}

TEST(WinSockets, LocalAddressAndSystemResolver) {
  // The literals resolve at once on an idle machine; the 10 s limit is only a hang bound (Wine's
  // resolver thread took over 2 s on a loaded two-core machine).
  const milliseconds limit(10000);
  EXPECT_EQ(udpLocalAddressToward("127.0.0.1", 9, limit), "127.0.0.1");
  EXPECT_EQ(udpLocalAddressToward("::ffff:127.0.0.1", 9, limit), "127.0.0.1");
  if (haveIPv6Loopback()) {
    EXPECT_EQ(udpLocalAddressToward("::1", 9, limit), "::1");
  }
  EXPECT_EQ(udpLocalAddressToward("", 9, limit), "");  // Windows would name this host

  auto r = resolveSystem("localhost", limit);
  ASSERT_TRUE(r.ok()) << r.err.text;
  ASSERT_FALSE(r.value.empty());
  for (const auto& ip : r.value) EXPECT_TRUE(ip == "127.0.0.1" || ip == "::1") << ip;
  EXPECT_EQ(resolveSystem("", milliseconds(1000)).err.text, "lookup : no such host");
}

TEST(WinSockets, AddressTextIsCanonical) {
  // Address literals come back from the resolver without a query; their text is RFC 5952
  // whatever the Windows version's own formatter would write.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"2001:DB8::0:1", "2001:db8::1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // a single zero group stays
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},                 // the longest run
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},               // the first of equal runs
      {"fe80::5efe:c000:207", "fe80::5efe:c000:207"},    // no dotted tail
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"::", "::"},
      {"192.0.2.1", "192.0.2.1"},
  };
  for (const auto& c : cases) {
    auto r = resolveSystem(c.in, milliseconds(4000));
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.err.text;
    ASSERT_EQ(r.value.size(), 1u) << c.in;
    EXPECT_EQ(r.value[0], c.out) << c.in;
  }
}

TEST(WinSocketWait, ReadableAfterADatagramAndTimeOut) {
  TestSocket udp(AF_INET, SOCK_DGRAM);
  const int port = bindLoopback(udp.s);
  ASSERT_GT(port, 0);
  std::vector<SocketWait> w{SocketWait{static_cast<int64_t>(udp.s), true, false}};
  auto start = Clock::now();
  EXPECT_EQ(waitSockets(w, milliseconds(150)), 0);
  EXPECT_GE(msSince(start), 130);
  EXPECT_FALSE(w[0].readable);

  const sockaddr_in self = loopback(port);
  ASSERT_EQ(::sendto(udp.s, "x", 1, 0, reinterpret_cast<const sockaddr*>(&self), sizeof self), 1);
  EXPECT_EQ(waitSockets(w, milliseconds(2000)), 1);
  EXPECT_TRUE(w[0].readable);
  EXPECT_FALSE(w[0].writable);

  // Only writing asked for: a UDP socket may always send; the pending datagram is not reported.
  w[0] = SocketWait{static_cast<int64_t>(udp.s), false, true};
  EXPECT_EQ(waitSockets(w, milliseconds(0)), 1);
  EXPECT_FALSE(w[0].readable);
  EXPECT_TRUE(w[0].writable);

  // Nothing to watch is the time-out alone, not an error of the wait.
  std::vector<SocketWait> none;
  start = Clock::now();
  EXPECT_EQ(waitSockets(none, milliseconds(100)), 0);
  EXPECT_GE(msSince(start), 80);
}

TEST(WinSocketWait, FailedConnectCountsAsReadyForBothDirections) {
  const test::ClosedPort closed(test::ClosedPort::TCP);  // refuses, and stays ours meanwhile
  const int port = closed.port;

  TestSocket c(AF_INET, SOCK_STREAM);
  u_long nonBlocking = 1;
  ASSERT_EQ(::ioctlsocket(c.s, FIONBIO, &nonBlocking), 0);
  const sockaddr_in to = loopback(port);
  ASSERT_NE(::connect(c.s, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  ASSERT_EQ(::WSAGetLastError(), WSAEWOULDBLOCK);
  std::vector<SocketWait> w{SocketWait{static_cast<int64_t>(c.s), true, true}};
  EXPECT_EQ(waitSockets(w, milliseconds(5000)), 1);
  EXPECT_TRUE(w[0].readable);
  EXPECT_TRUE(w[0].writable);

  w[0].handle = static_cast<int64_t>(INVALID_SOCKET);
  EXPECT_EQ(waitSockets(w, milliseconds(0)), -1);
}

}  // namespace
}  // namespace zel
