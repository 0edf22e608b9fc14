// Trust decisions for HTTPS servers (portal and HTTPS probe): the server's chain is checked
// against the operating system's roots, then the extra root pool (embedded authorities, the
// user's certificate folder, ZEL_IPERF_CA), then the embedded bundle alone; then the name.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "base/err.h"

namespace zel {

struct X509Deleter {
  void operator()(X509* c) const { X509_free(c); }
};
using CertPtr = std::shared_ptr<X509>;  // shared: lists of certificates are copied freely
using CertList = std::vector<CertPtr>;

struct X509StoreDeleter {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using RootPool = std::shared_ptr<X509_STORE>;

// What the TLS layer hands to the check: the certificates as sent, and the SNI name sent
// (empty when none was sent; an address literal is never sent as a name).
struct ConnectionState {
  CertList peerCerts;
  std::string serverName;
};

// The embedded PEM bundle: every *.pem of the carried folder in byte order of the names,
// each followed by a line feed when it does not end in one.
const std::string& certBundle();
CertList parsePEMCerts(std::string_view pem);
const CertList& embeddedCerts();
// <user cache>/Quellmark/ZEL-Tool.iperf/certs, or the empty text.
std::string portalCertDir();
void ensureExtractedCerts();
void loadDirPEMs(X509_STORE* pool, const std::string& dir);
RootPool extraRootPool();

struct LeafChoice {
  CertPtr leaf;
  CertList others;
};
LeafChoice selectLeaf(const CertList& certs);
// pool null: the operating system's trust store.
Err verifyChain(const CertPtr& leaf, const CertList& others, X509_STORE* pool);
Err matchHostname(X509* cert, const std::string& host);
bool hostMatchesCN(std::string_view cn, std::string_view host);
Err chainErr(const std::string& host, X509* leaf, const Err& verifyError);

Err verifyZELConnectionWithExtra(const ConnectionState& cs, X509_STORE* extra);
Err verifyZELConnection(const ConnectionState& cs);

}  // namespace zel
