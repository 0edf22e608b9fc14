#include "platform/trust_store.h"

#include <openssl/err.h>
#include <openssl/x509.h>

namespace zel {

bool addSystemRoots(X509_STORE* store) {
  if (!store) return false;
  // The file and hash-directory lookups of the distribution's CA store; the directory is read
  // lazily, so the certificates of a large store are only parsed when an issuer is looked up.
  bool ok = X509_STORE_set_default_paths(store) == 1;
  // A missing default file leaves an error on the thread's queue that later TLS calls would
  // misread as their own.
  ERR_clear_error();
  return ok;
}

// The distribution's roots are plain files that OpenSSL validates against itself.
bool hasSystemChainEngine() { return false; }

chainVerdict verifyWithSystemChainEngine(const std::string&, const std::vector<std::string>&) {
  return {Err::of("no system chain engine"), false};
}

}  // namespace zel
