// curl's process-wide state, set up once for every user of curl in this program.
#pragma once

#include <curl/curl.h>

namespace zel {

// Sets up curl's global state on the first call, from whichever thread comes first, and returns
// that call's result on every later one (CURLE_OK when curl is ready).
CURLcode curlGlobalInit();

// Sets up curl and builds what the TLS library makes once per process at a first connection:
// its seeded random generator and the algorithm tables that a client context looks up. Meant
// for a thread that runs while the user waits for something else; safe beside connections.
void warmTlsClient();

}  // namespace zel
