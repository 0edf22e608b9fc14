// curl's process-wide state, set up once for every user of curl in this program.
#pragma once

#include <curl/curl.h>

namespace zel {

// Sets up curl's global state on the first call, from whichever thread comes first, and returns
// that call's result on every later one (CURLE_OK when curl is ready).
CURLcode curlGlobalInit();

}  // namespace zel
