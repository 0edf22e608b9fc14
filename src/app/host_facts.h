// Facts about the local computer for the run header and the report's "host" object. Every
// function returns a text and never fails; a fact that cannot be found gives its fallback.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/err.h"
#include "platform/os.h"

namespace zel {

// Login name of the process's account ("DOMAIN\name" on Windows); the full name when the
// login is empty; the USERNAME environment variable when the account cannot be looked up.
std::string currentUser();
// The choice behind currentUser, for a given lookup result and USERNAME value.
std::string userNameFrom(const Result<UserAccount>& account, const std::string& envUsername);

// The trimmed output of "cmd /c ver" where the platform has that interpreter; otherwise the
// PRETTY_NAME of /etc/os-release; otherwise "windows".
std::string osVersion();
// The fallbacks of osVersion with another os-release file: its first "PRETTY_NAME=" line
// (split at "\n" only, so a carriage return stays) without leading and trailing double quotes,
// or "windows" when the file cannot be read or has no such line.
std::string osVersionFrom(const std::string& osReleasePath);

// Local address the system would use toward host:port (a UDP connect, nothing is sent; at most
// 2 s including name resolution), else toward 1.1.1.1:53, else "".
std::string localIPToward(const std::string& host, int port);

// The same with the address query replaced (defaults to udpLocalAddressToward).
using LocalAddressQuery = std::function<std::string(const std::string& host, int port, std::chrono::milliseconds)>;
std::string localIPTowardWith(const std::string& host, int port, const LocalAddressQuery& query);

}  // namespace zel
