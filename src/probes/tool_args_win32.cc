// The platform's own tool command lines: Windows ping and tracert.
#include "probes/tool_args.h"
#include "probes/traceroute.h"

namespace zel {

ToolCommand pingArgs(const std::string& ip) { return windowsPingArgs(ip); }

Result<ToolCommand> tracerouteArgs(const std::string& host) { return ok(windowsTracerouteArgs(host)); }

}  // namespace zel
