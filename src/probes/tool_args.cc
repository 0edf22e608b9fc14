#include "probes/tool_args.h"

namespace zel {

std::vector<std::string> commandLine(const ToolCommand& cmd) {
  std::vector<std::string> line{cmd.program.substr(cmd.program.find_last_of("/\\") + 1)};
  line.insert(line.end(), cmd.args.begin(), cmd.args.end());
  return line;
}

ToolCommand windowsPingArgs(const std::string& ip) {
  return {"ping", {"-n", std::to_string(3), "-w", std::to_string(2000), ip}};
}

ToolCommand unixPingArgs(const std::string& ip) {
  return {"ping", {"-c", std::to_string(3), "-W", std::to_string(2), ip}};
}

ToolCommand windowsTracerouteArgs(const std::string& host) {
  return {"tracert", {"-d", "-h", std::to_string(20), "-w", std::to_string(800), host}};
}

ToolCommand unixTracerouteArgs(const std::string& host) {
  // Debian's traceroute takes the wait in seconds and accepts fractions.
  return {"traceroute", {"-n", "-m", std::to_string(20), "-w", "0.8", host}};
}

}  // namespace zel
