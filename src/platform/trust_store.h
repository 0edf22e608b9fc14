// The operating system's trusted root certificates, for TLS chain validation with OpenSSL, and
// the system's own chain engine where it has one.
#pragma once

#include <string>
#include <vector>

#include "base/err.h"

struct x509_store_st;  // OpenSSL's X509_STORE

namespace zel {

// Adds the operating system's trusted roots to `store`. False when the system's trust store
// is not available (the store is then left as it was). On POSIX systems these are OpenSSL's
// default locations, which honour SSL_CERT_FILE and SSL_CERT_DIR.
bool addSystemRoots(x509_store_st* store);

// Whether the system judges TLS chains with a chain engine of its own (Windows) rather than
// by the roots that addSystemRoots copies (POSIX).
bool hasSystemChainEngine();

// A chain validator's verdict. Error empty: the chain is trusted. Otherwise Error is the
// validator's reason, and Placeable tells whether the validator only could not place the chain
// (its root is unknown to it, or the chain stops short of a root): only then may authorities the
// program trusts on its own anchor the chain instead. A chain the validator refuses for what it
// is (distrusted, bad signature, expired, wrong usage, revoked) stays refused.
struct chainVerdict {
  Err Error;
  bool Placeable = false;
};

// The system chain engine's verdict on a TLS server's certificate (DER) at the current time,
// for server authentication, with `candidatesDer` (DER) as further certificates the engine
// may build the chain from; the name is not checked. No revocation check: it would fetch lists
// from the network on every connection. POSIX: always an error (see hasSystemChainEngine).
chainVerdict verifyWithSystemChainEngine(const std::string& leafDer, const std::vector<std::string>& candidatesDer);

}  // namespace zel
