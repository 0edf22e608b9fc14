// Facts of the operating system and the process environment.
#pragma once

#include <string>

#include "base/err.h"

namespace zel {

// Value of an environment variable; the empty text when unset.
std::string getEnv(const std::string& name);
// True only when the variable's value is exactly "1".
bool envSwitch(const std::string& name);

// The computer's host name, or the empty text.
std::string hostName();

struct UserAccount {
  std::string login;     // on Windows "DOMAIN\name"
  std::string fullName;
};
Result<UserAccount> currentAccount();

// "windows" / "linux" / "darwin" and "amd64" / "arm64" of the build.
std::string osName();
std::string archName();

// Whether the platform has the command interpreter that answers "cmd /c ver".
bool hasCmdInterpreter();

// Standard input: read whatever is there, up to n bytes; 0 at the end of input or on error.
long readStdin(char* buf, unsigned long n);

}  // namespace zel
