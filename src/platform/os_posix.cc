/*
 * Answers the questions of os.h through the C library and POSIX calls; a failed lookup or read
 * gives an empty text or 0, except in currentAccount, which returns an error.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/os.h"

namespace zel {

std::string getEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

std::string hostName() {
  // One byte is held back from gethostname, so the zeroed buffer still ends the text if the name
  // fills it.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

Result<UserAccount> currentAccount() {
  std::vector<char> buf(16384);
  passwd pw{}, *res = nullptr;
  // A user without an entry gives 0 with a null res, so both are tested.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) != 0 || !res)
    return fail<UserAccount>("user: unknown userid " + std::to_string(::getuid()));
  UserAccount a;
  a.login = pw.pw_name ? pw.pw_name : "";
  std::string gecos = pw.pw_gecos ? pw.pw_gecos : "";
  // "Guest,Room 5" gives "Guest"; without a comma find returns npos and the whole text stays.
  a.fullName = gecos.substr(0, gecos.find(','));
  return ok(a);
}

std::string osName() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "unix";
#endif
}

std::string archName() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#else
  return "unknown";
#endif
}

bool hasCmdInterpreter() { return false; }

long readStdin(char* buf, unsigned long n) {
  for (;;) {
    ssize_t r = ::read(0, buf, n);
    // A signal must not pass for the end of input, which callers see as 0.
    if (r < 0 && errno == EINTR) continue;
    return r < 0 ? 0 : static_cast<long>(r);
  }
}

}  // namespace zel
