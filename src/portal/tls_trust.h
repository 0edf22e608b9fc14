// Trust decisions for HTTPS servers (portal and HTTPS probe): the server's chain is checked
// against the operating system's roots, then, only when that found no anchor for it, the extra
// root pool (embedded authorities, the user's certificate folder, ZEL_IPERF_CA), then the
// embedded bundle alone; then the name.
//
// The functions without explicit inputs use process-wide state made once (bundle, embedded
// certificates, system roots, extra root pool); the ...With/build... variants take everything
// as parameters and share nothing, for tests and for callers that bring their own pools.
#pragma once

#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/embedded.h"
#include "base/err.h"
#include "platform/trust_store.h"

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
// each followed by a line feed when it does not end in one. Made once.
const std::string& certBundle();
// The bundle made from the given files (names compared in lower case; sorted by name here).
std::string buildCertBundle(std::vector<EmbeddedFile> files);

// Every complete "CERTIFICATE" block of the PEM text that parses, in order; everything else is
// skipped. A block whose END line is missing is skipped alone: it never hides the blocks after it.
CertList parsePEMCerts(std::string_view pem);
// The certificates of the bundle, parsed on first use.
const CertList& embeddedCerts();

// <user cache>/Quellmark/ZEL-Tool.iperf/certs, or the empty text.
std::string portalCertDir();
// Writes the bundle as "harica-geant.pem" into the portal certificate folder when it differs.
void ensureExtractedCerts();
// The same for a given folder (created 0700 with its parents; the file is written 0600).
void ensureExtractedCertsIn(const std::string& dir, std::string_view bundle);
// Adds the certificates of dir's *.pem, *.crt and *.cer files (any letter case) to pool.
void loadDirPEMs(X509_STORE* pool, const std::string& dir);

// The extra root pool of this process, made on the first call from the system's roots, the
// bundle, the portal certificate folder and ZEL_IPERF_CA. The connection check asks for it only
// when the system's verdict alone does not accept a chain.
RootPool extraRootPool();
// A fresh extra root pool: prepares dir (when not empty) and adds the system's roots, the
// bundle's certificates, dir's certificate files and the certificates of caPath (when not
// empty). Unreadable parts are skipped silently.
RootPool buildExtraRootPool(std::string_view bundle, const std::string& dir, const std::string& caPath);
// The operating system's trusted roots of this process, loaded on first use.
X509_STORE* systemRootPool();
// A fresh store with the operating system's trusted roots (empty when unavailable).
RootPool newSystemRootPool();
// A fresh store holding exactly the given certificates.
RootPool poolOf(const CertList& certs);

struct LeafChoice {
  CertPtr leaf;
  CertList others;
};
LeafChoice selectLeaf(const CertList& certs);

// Path validation for TLS server authentication at the current time, no name check.
// Intermediates: others, then the embedded certificates. pool null: the operating system's
// trust store (verifySystemChainWith).
Err verifyChain(const CertPtr& leaf, const CertList& others, X509_STORE* pool);
// The operating system's verdict: on Windows its chain engine itself, which knows roots that
// automatic root update installs on demand and the Disallowed store, with others and embedded
// as candidate intermediates; elsewhere verifyChainWith against the system's roots.
Err verifySystemChainWith(const CertPtr& leaf, const CertList& others, const CertList& embedded);
Err verifyChainWith(const CertPtr& leaf, const CertList& others, const CertList& embedded, X509_STORE* pool);
// The same two checks with their verdict: Placeable when the validator only found no anchor
// for the chain (see chainVerdict), the one case in which the extra pools may be tried.
chainVerdict systemChainVerdictWith(const CertPtr& leaf, const CertList& others, const CertList& embedded);
chainVerdict chainVerdictWith(const CertPtr& leaf, const CertList& others, const CertList& embedded,
                              X509_STORE* pool);

Err matchHostname(X509* cert, const std::string& host);
bool hostMatchesCN(std::string_view cn, std::string_view host);
// "TLS Kette für <host> (eingebettete CAs: <n>, Aussteller: <issuer CN>): <error>".
Err chainErr(const std::string& host, X509* leaf, const Err& verifyError);
Err chainErrWith(const std::string& host, X509* leaf, const Err& verifyError, size_t embeddedCount);

// The connection check. An empty Err accepts; otherwise its text is the reason to abort.
Err verifyZELConnectionWithExtra(const ConnectionState& cs, X509_STORE* extra);
Err verifyZELConnection(const ConnectionState& cs);
// The check with every input given: embedded certificates (candidate intermediates and the
// pool of the last attempt), the roots of the first attempt (in place of the operating
// system's verdict) and the extra pool (may be null: then the first attempt decides).
Err verifyZELConnectionWith(const ConnectionState& cs, const CertList& embedded, X509_STORE* systemRoots,
                            X509_STORE* extra);
// The same with the extra pool asked of extraPool, only when the first attempt fails (it may
// return null: then the first attempt decides).
Err verifyZELConnectionWithSource(const ConnectionState& cs, const CertList& embedded, X509_STORE* systemRoots,
                                  const std::function<X509_STORE*()>& extraPool);

}  // namespace zel
