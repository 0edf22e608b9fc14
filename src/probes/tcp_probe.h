#pragma once

#include <cstdint>
#include <string>

#include "probes/records.h"

namespace zel {

std::string tcpServiceName(int64_t port);
tcpResult runTCP(const std::string& ip, const std::string& scope, const std::string& via, int64_t port);

}  // namespace zel
