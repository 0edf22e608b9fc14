// DNS check: the system resolver against public DNS servers asked directly.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/err.h"
#include "probes/records.h"

namespace zel {

std::vector<std::string> publicDNSServers();
Result<std::vector<std::string>> lookupWithResolver(std::chrono::milliseconds deadline, const std::string& name,
                                                    const std::string& server);
std::vector<std::string> uniqueIPs(const std::vector<std::string>& in);
void splitPrivatePublic(const std::vector<std::string>& in, std::vector<std::string>* priv,
                        std::vector<std::string>* other);
dnsResult runDNS(const std::string& host);
std::vector<addrProbe> addrsFromDNS(const std::optional<dnsResult>& r);

}  // namespace zel
