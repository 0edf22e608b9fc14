#include "app/warm_up.h"

#include <system_error>

#include "portal/tls_trust.h"
#include "probes/patterns.h"

namespace zel {

WarmUp::~WarmUp() {
  if (worker.joinable()) worker.join();
}

void startWarmUp(WarmUp* w) {
  try {
    // Both are made once per process behind a thread-safe static: a probe that needs them before
    // the thread is done waits for that one build instead of starting its own.
    w->worker = std::thread([] {
      warmProbePatterns();
      embeddedCerts();
    });
  } catch (const std::system_error&) {
  }
}

}  // namespace zel
