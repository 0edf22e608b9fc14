// Site values fixed in the build (generated from the CMake cache, see cmake/site.cmake).
#pragma once

#include <string_view>

namespace zel::site {

// The portal's run URL, ending in "/api/tools/iperf/runs".
std::string_view portalRunURL();
// The client token for the portal. Never log, print or put it into an error text.
std::string_view portalToken();
// The publisher credit line (banner, window, report "vendor").
std::string_view creditLine();
// The application identifier in reverse-domain form.
std::string_view appID();

}  // namespace zel::site
