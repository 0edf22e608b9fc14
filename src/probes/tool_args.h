// Command lines of the operating system's ping and traceroute tools. Both flavours are
// built here so each can be checked on any machine; the build picks the platform's own
// through pingArgs/tracerouteArgs (tool_args_posix.cc, tool_args_win32.cc).
#pragma once

#include <string>

#include "probes/ping.h"

namespace zel {

// "ping" "-n" "3" "-w" "2000" ADDR: three requests, 2000 ms wait for each reply.
ToolCommand windowsPingArgs(const std::string& ip);
// "ping" "-c" "3" "-W" "2" ADDR: the same three requests and 2 s wait with iputils' options.
ToolCommand unixPingArgs(const std::string& ip);

// "tracert" "-d" "-h" "20" "-w" "800" HOST.
ToolCommand windowsTracerouteArgs(const std::string& host);
// "traceroute" "-n" "-m" "20" "-w" "0.8" HOST: numeric, 20 hops, 800 ms per reply.
ToolCommand unixTracerouteArgs(const std::string& host);

}  // namespace zel
