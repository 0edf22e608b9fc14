#pragma once

#include <string>
#include <vector>

#include "probes/records.h"

namespace zel {

struct ToolCommand {
  std::string program;
  std::vector<std::string> args;
};

ToolCommand pingArgs(const std::string& ip);
// Reads counts and times from ping output (Windows German/English and Unix forms).
void parsePingOutput(const std::string& text, pingResult* r);
pingResult runPing(const std::string& ip, const std::string& scope, const std::string& via);

}  // namespace zel
