// The operating system's trusted root certificates, for TLS chain validation with OpenSSL.
#pragma once

struct x509_store_st;  // OpenSSL's X509_STORE

namespace zel {

// Adds the operating system's trusted roots to `store`. False when the system's trust store
// is not available (the store is then left as it was). On POSIX systems these are OpenSSL's
// default locations, which honour SSL_CERT_FILE and SSL_CERT_DIR.
bool addSystemRoots(x509_store_st* store);

}  // namespace zel
