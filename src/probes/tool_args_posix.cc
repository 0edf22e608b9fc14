// The platform's own tool command lines: the iputils ping and the Linux traceroute.
#include "probes/tool_args.h"
#include "probes/traceroute.h"

namespace zel {

ToolCommand pingArgs(const std::string& ip) { return unixPingArgs(ip); }

Result<ToolCommand> tracerouteArgs(const std::string& host) { return ok(unixTracerouteArgs(host)); }

}  // namespace zel
