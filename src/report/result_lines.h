// One log line per probe result (without the two-blank indentation).
#pragma once

#include <string>

#include "report/server_result.h"

namespace zel {

std::string formatDNS(const dnsResult* r);
std::string formatPing(const pingResult& r);
std::string formatTCP(const tcpResult& r);
std::string formatHTTP(const httpResult& r);
std::string formatTrace(const traceResult* r);
std::string formatTest(const std::string& label, const testResult* r);

}  // namespace zel
