#include <windows.h>

#include <lm.h>

#include "platform/acl_win32.h"
#include "platform/console_win32.h"
#include "platform/os.h"
#include "platform/wide_win32.h"

namespace zel {
namespace {

// The NetBIOS name of this computer: the "domain" of its local accounts.
std::wstring computerNetbiosName() {
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(buf, &n)) return L"";
  return std::wstring(buf, n);
}

// The display name of a local account. A domain account's would come from a domain
// controller, which can take long or hang without the network; the name is only a fallback
// for an empty login anyway, so it is not asked for.
std::string localFullName(const std::wstring& domain, const std::wstring& name) {
  if (domain.empty() ||
      ::CompareStringOrdinal(domain.c_str(), -1, computerNetbiosName().c_str(), -1, TRUE) != CSTR_EQUAL)
    return "";
  BYTE* buf = nullptr;
  if (::NetUserGetInfo(nullptr, name.c_str(), 2, &buf) != NERR_Success || !buf) return "";
  const wchar_t* full = reinterpret_cast<USER_INFO_2*>(buf)->usri2_full_name;
  std::string out = full ? narrow(full) : "";
  ::NetApiBufferFree(buf);
  return out;
}

}  // namespace

std::string getEnv(const std::string& name) {
  // The process environment proper (what children inherit and SetEnvironmentVariableW
  // changes), not the C runtime's ANSI copy of it.
  const std::wstring wname = widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    DWORD n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return "";
    if (n < value.size()) {
      value.resize(n);
      return narrow(value);
    }
    value.resize(n);  // n counts the terminating zero when the buffer was too small
  }
}

std::string hostName() {
  DWORD n = 0;
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &n);
  if (n == 0) return "";
  std::wstring buf(n, L'\0');
  if (!::GetComputerNameExW(ComputerNameDnsHostname, buf.data(), &n)) return "";
  buf.resize(n);
  return narrow(buf);
}

Result<UserAccount> currentAccount() {
  Result<std::vector<unsigned char>> sid = currentUserSid();
  if (!sid.ok()) return fail<UserAccount>("user: " + sid.err.text);
  PSID p = sid.value.data();
  DWORD nameLen = 0, domainLen = 0;
  SID_NAME_USE use;
  ::LookupAccountSidW(nullptr, p, nullptr, &nameLen, nullptr, &domainLen, &use);
  if (nameLen == 0) return fail<UserAccount>("user: " + winErrorText(::GetLastError()));
  std::wstring name(nameLen, L'\0'), domain(domainLen, L'\0');
  if (!::LookupAccountSidW(nullptr, p, name.data(), &nameLen, domain.data(), &domainLen, &use))
    return fail<UserAccount>("user: " + winErrorText(::GetLastError()));
  name.resize(nameLen);
  domain.resize(domainLen);
  UserAccount a;
  a.login = domain.empty() ? narrow(name) : narrow(domain) + "\\" + narrow(name);
  a.fullName = localFullName(domain, name);
  return ok(a);
}

std::string osName() { return "windows"; }

std::string archName() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#else
  return "unknown";
#endif
}

bool hasCmdInterpreter() { return true; }

long readStdin(char* buf, unsigned long n) {
  if (n == 0) return 0;
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return 0;
  DWORD mode = 0;
  // Typed text comes as UTF-16 from the console whatever its code page; a file or pipe
  // gives its bytes unchanged.
  if (::GetConsoleMode(in, &mode)) return readConsoleUtf8(in, buf, n);
  DWORD got = 0;
  DWORD want = n > 0x40000000ul ? 0x40000000ul : static_cast<DWORD>(n);
  if (!::ReadFile(in, buf, want, &got, nullptr)) return 0;  // a closed pipe ends the input too
  return static_cast<long>(got);
}

}  // namespace zel
