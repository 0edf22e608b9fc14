#include "portal/curl_global.h"

namespace zel {

CURLcode curlGlobalInit() {
  // One static for the whole program: curl_global_init itself is only safe against a
  // concurrent first call in newer curl builds, and the run's warm-up thread may meet a probe
  // here.
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  return rc;
}

}  // namespace zel
