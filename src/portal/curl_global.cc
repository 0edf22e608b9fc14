#include "portal/curl_global.h"

#include <openssl/rand.h>
#include <openssl/ssl.h>

namespace zel {

CURLcode curlGlobalInit() {
  // One static for the whole program: curl_global_init itself is only safe against a
  // concurrent first call in newer curl builds, and the run's warm-up thread may meet a probe
  // here.
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  return rc;
}

void warmTlsClient() {
  if (curlGlobalInit() != CURLE_OK) return;
  // The primary random generator is instantiated and seeded at its first use (a handshake's
  // client random), and a first context fetches every cipher and digest of the TLS methods into
  // the library's shared store; both are kept for the process, so a later connection's context
  // finds them made. OpenSSL's objects are thread-safe for this.
  (void)RAND_status();
  SSL_CTX_free(SSL_CTX_new(TLS_client_method()));
}

}  // namespace zel
