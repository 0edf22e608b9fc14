// The Windows side of the test helpers: environment overrides, loopback ports and running a
// program to completion. Fixture servers (Background) run only in the Linux suites; the Windows
// end-to-end tests start the stand-in world from their shell scripts.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>

#include "platform/process.h"
#include "platform/wide_win32.h"
#include "support/support.h"

namespace zel::test {
namespace {

void setVar(const std::string& name, const std::optional<std::string>& value) {
  std::wstring n = widen(name);
  // Both the process environment block (what child processes and GetEnvironmentVariableW see)
  // and the C runtime's copy (std::getenv).
  ::SetEnvironmentVariableW(n.c_str(), value ? widen(*value).c_str() : nullptr);
  ::_wputenv_s(n.c_str(), value ? widen(*value).c_str() : L"");
}

std::optional<std::string> getVar(const std::string& name) {
  std::wstring n = widen(name);
  DWORD len = ::GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (len == 0) return std::nullopt;
  std::wstring buf(len, L'\0');
  len = ::GetEnvironmentVariableW(n.c_str(), buf.data(), len);
  buf.resize(len);
  return narrow(buf);
}

void startWinsock() {
  static bool started = [] {
    WSADATA d;
    return ::WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  (void)started;
}

int boundPort(int type) {
  startWinsock();
  SOCKET s = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::closesocket(s);
  return ntohs(a.sin_port);
}

}  // namespace

ScopedEnv::ScopedEnv(std::string n, std::optional<std::string> value) : name(std::move(n)) {
  old = getVar(name);
  setVar(name, value);
}

ScopedEnv::~ScopedEnv() { setVar(name, old); }

int freePort() { return boundPort(SOCK_STREAM); }
int freeUDPPort() { return boundPort(SOCK_DGRAM); }

bool haveIPv6Loopback() {
  startWinsock();
  SOCKET s = ::socket(AF_INET6, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::closesocket(s);
  return ok;
}

int run(const std::vector<std::string>& argv, std::string* out, const std::map<std::string, std::string>& env) {
  if (argv.empty()) return -1;
  std::vector<std::unique_ptr<ScopedEnv>> scoped;
  for (const auto& [k, v] : env) scoped.push_back(std::make_unique<ScopedEnv>(k, v));
  ProcessSpec s;
  s.program = argv[0];
  s.args.assign(argv.begin() + 1, argv.end());
  s.mergeOutput = true;
  ProcessResult r = runProcess(s);
  if (out) *out = r.out;
  return r.started ? r.exitCode : -1;
}

}  // namespace zel::test
