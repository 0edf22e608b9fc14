// DNS check: the system resolver against public DNS servers asked directly.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/err.h"
#include "probes/records.h"

namespace zel {

// The public servers to ask: ZEL_IPERF_PUBLIC_DNS split at commas (a piece without ":" gets
// ":53"), or "8.8.8.8", "1.1.1.1" when the variable is unset or blank.
std::vector<std::string> publicDNSServers();

// All IPv4 and IPv6 addresses of name, asked over UDP of the one server given as host:port
// ("192.0.2.1:53", "[2001:db8::1]:53", "dns.example:53"), within the deadline. A server given by
// name is looked up once with the system resolver and every query goes to the first address it
// gives. Never falls back to the machine's own DNS servers: a server text that is neither an
// address literal nor a host name with a port fails, and so does a name that cannot be looked up.
// Addresses come as canonical texts, IPv4 first, each family in answer order; when only one
// family is answered, its addresses are the answer.
Result<std::vector<std::string>> lookupWithResolver(std::chrono::milliseconds deadline, const std::string& name,
                                                    const std::string& server);

// The operating system's resolver: all addresses of a name within a limit.
using SystemResolver =
    std::function<Result<std::vector<std::string>>(const std::string& name, std::chrono::milliseconds limit)>;

// lookupWithResolver with the resolver that looks up a server given by name (its time counts
// against the deadline).
Result<std::vector<std::string>> lookupWithResolverVia(std::chrono::milliseconds deadline, const std::string& name,
                                                       const std::string& server, const SystemResolver& resolve);

// Canonical, duplicate-free address texts of the entries that are address literals.
std::vector<std::string> uniqueIPs(const std::vector<std::string>& in);
// Splits address texts into those of scope "private" and all others, keeping the order.
void splitPrivatePublic(const std::vector<std::string>& in, std::vector<std::string>* priv,
                        std::vector<std::string>* other);

// A lookup at one public server, shaped like lookupWithResolver.
using PublicLookup = std::function<Result<std::vector<std::string>>(
    std::chrono::milliseconds deadline, const std::string& name, const std::string& server)>;

// Compares the system resolver's answer for host with the public servers' answer. Never fails
// as a whole: every problem is recorded in the result.
dnsResult runDNS(const std::string& host);
// runDNS with the resolvers supplied by the caller.
dnsResult runDNSWith(const std::string& host, const SystemResolver& system,
                     const PublicLookup& lookup = lookupWithResolver);

// The probe addresses of a DNS result: the system answer first, then what only the public
// servers gave, each with its scope and origin word.
std::vector<addrProbe> addrsFromDNS(const std::optional<dnsResult>& r);

}  // namespace zel
