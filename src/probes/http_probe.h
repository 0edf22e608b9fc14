#pragma once

#include <string>

#include "portal/target.h"
#include "probes/records.h"

namespace zel {

httpResult runHTTP(const std::string& ip, const std::string& scope, const std::string& via,
                   const std::string& scheme, const Target& t);

}  // namespace zel
