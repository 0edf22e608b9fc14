#include "app/warm_up.h"

#include <system_error>

#include "portal/curl_global.h"
#include "portal/tls_trust.h"
#include "probes/patterns.h"

namespace zel {

WarmUp::~WarmUp() {
  if (worker.joinable()) worker.join();
}

void startWarmUp(WarmUp* w, bool ping, bool trace) {
  try {
    // Each is made once per process behind a thread-safe static: a probe that needs one before
    // the thread is done waits for that one build instead of starting its own.
    w->worker = std::thread([ping, trace] {
      warmProbePatterns(ping, trace);
      embeddedCerts();
      warmTlsClient();
    });
  } catch (const std::system_error&) {
  }
}

}  // namespace zel
