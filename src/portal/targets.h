// Target sources: ZEL_IPERF_TARGETS or the portal's target list.
#pragma once

#include <string>
#include <vector>

#include "base/err.h"
#include "base/json_write.h"
#include "portal/target.h"

namespace zel {

Result<std::vector<Target>> loadTargets();
Result<std::vector<Target>> parseEnvTargets(const std::string& trimmedValue);
Result<std::vector<Target>> fetchTargets();
// Decodes a portal target-list body (the part of fetchTargets after the GET).
Result<std::vector<Target>> decodeTargetList(std::string_view body);
std::vector<int64_t> normalizeTCPPorts(const std::vector<int64_t>& ports);

}  // namespace zel
