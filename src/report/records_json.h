// JSON form of the result records for the run report (member order = declaration order).
#pragma once

#include "base/json_write.h"
#include "report/server_result.h"

namespace zel {

Json toJSON(const dnsResult& r);
Json toJSON(const pingResult& r);
Json toJSON(const httpResult& r);
Json toJSON(const tcpResult& r);
Json toJSON(const traceResult& r);
Json toJSON(const testResult& r);
Json toJSON(const serverResult& r);

}  // namespace zel
