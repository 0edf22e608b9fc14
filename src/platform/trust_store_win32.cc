// The members of CERT_CHAIN_PARA after RequestedUsage (the URL time limit among them) are
// declared only with this defined before wincrypt.h.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
// wincrypt.h first: OpenSSL's headers then undo the names it clashes with (X509_NAME, ...).
#include <windows.h>
#include <wincrypt.h>

#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/chain_engine_win32.h"
#include "platform/trust_store.h"
#include "platform/wide_win32.h"

namespace zel {
namespace {

// A root that the user or an administrator restricted in the certificate manager carries its
// allowed purposes as a property; one without server authentication, or one disabled for all
// purposes, must not anchor a TLS chain here either. Without the property the certificate's
// own extensions decide, which OpenSSL checks itself.
bool trustedForServerAuth(PCCERT_CONTEXT cert) {
  DWORD size = 0;
  if (!::CertGetEnhancedKeyUsage(cert, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size)) return true;
  std::vector<unsigned char> buf(size);
  auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buf.data());
  ::SetLastError(0);
  if (!::CertGetEnhancedKeyUsage(cert, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, usage, &size)) return true;
  // An empty list means every purpose when the call says "not found", none otherwise.
  if (usage->cUsageIdentifier == 0) return ::GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
    if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0) return true;
  return false;
}

}  // namespace

bool addSystemRoots(X509_STORE* store) {
  if (!store) return false;
  // The current user's root store, which also shows the machine's and the policy's roots.
  // It is read afresh at every call; the callers keep the pool they build from it.
  HCERTSTORE roots = ::CertOpenSystemStoreW(0, L"ROOT");
  if (!roots) return false;
  PCCERT_CONTEXT cert = nullptr;
  // Each call frees the context it is given; the last one returns null.
  while ((cert = ::CertEnumCertificatesInStore(roots, cert)) != nullptr) {
    if (!trustedForServerAuth(cert)) continue;
    const unsigned char* der = cert->pbCertEncoded;
    X509* x = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
    if (!x) continue;  // a certificate OpenSSL cannot read cannot anchor its chains either
    X509_STORE_add_cert(store, x);  // takes its own reference; a duplicate is harmless
    X509_free(x);
  }
  // Unreadable certificates and duplicates leave errors on the thread's queue that later TLS
  // calls would misread as their own.
  ERR_clear_error();
  ::CertCloseStore(roots, 0);
  return true;
}

bool hasSystemChainEngine() { return true; }

namespace {

// SECURITY_FLAG_IGNORE_CERT_CN_INVALID of wininet.h, which is not otherwise needed here.
constexpr DWORD kIgnoreNameMismatch = 0x00001000;

struct CertFree {
  void operator()(PCCERT_CONTEXT c) const { ::CertFreeCertificateContext(c); }
};
struct StoreClose {
  void operator()(HCERTSTORE s) const { ::CertCloseStore(s, 0); }
};
struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { ::CertFreeCertificateChain(c); }
};

struct EngineFree {
  void operator()(HCERTCHAINENGINE e) const { ::CertFreeCertificateChainEngine(e); }
};

// Revocation is never asked for, so its "unknown" and "offline" bits do not count, nor does the
// time-nesting bit, which Windows no longer sets.
constexpr DWORD kIgnoredStatus =
    CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION | CERT_TRUST_IS_NOT_TIME_NESTED;
// The two faults that only say the engine could not place the chain.
constexpr DWORD kUnplacedStatus = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN;

// What the chain engine found wrong, as the error code of the matching policy failure; 0 when
// nothing. The SSL policy check reports most of these itself, but not every implementation
// does (Wine's passes a chain that ends without any root), so the chain's own status is read
// as well. The most telling fault first.
DWORD chainTrustError(DWORD status) {
  static const struct {
    DWORD bit;
    HRESULT code;
  } kErrors[] = {
      {CERT_TRUST_IS_EXPLICIT_DISTRUST, TRUST_E_EXPLICIT_DISTRUST},  // in the Disallowed store
      {CERT_TRUST_IS_REVOKED, CRYPT_E_REVOKED},
      {CERT_TRUST_IS_NOT_SIGNATURE_VALID, TRUST_E_CERT_SIGNATURE},
      {CERT_TRUST_IS_NOT_VALID_FOR_USAGE, CERT_E_WRONG_USAGE},
      {CERT_TRUST_IS_NOT_TIME_VALID, CERT_E_EXPIRED},
      {CERT_TRUST_IS_UNTRUSTED_ROOT, CERT_E_UNTRUSTEDROOT},
      {CERT_TRUST_IS_PARTIAL_CHAIN, CERT_E_CHAINING},
  };
  for (const auto& e : kErrors)
    if (status & e.bit) return static_cast<DWORD>(e.code);
  return (status & ~kIgnoredStatus) ? static_cast<DWORD>(CERT_E_CHAINING) : 0;
}

bool unplacedPolicyError(DWORD code) {
  return code == 0 || code == static_cast<DWORD>(CERT_E_UNTRUSTEDROOT) ||
         code == static_cast<DWORD>(CERT_E_CHAINING);
}

chainEngineOutcome callFailed() { return {::GetLastError(), 0, 0}; }

chainEngineOutcome askChainEngine(const std::string& leafDer, const std::vector<std::string>& candidatesDer) {
  std::unique_ptr<const CERT_CONTEXT, CertFree> leaf(::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(leafDer.data()), static_cast<DWORD>(leafDer.size())));
  if (!leaf) return callFailed();
  // The server's other certificates and the carried ones, for the engine to build paths from;
  // being in this store makes none of them trusted.
  std::unique_ptr<void, StoreClose> extra(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!extra) return callFailed();
  for (const std::string& der : candidatesDer)
    ::CertAddEncodedCertificateToStore(extra.get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                       static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING, nullptr);

  // An engine of the current user's stores, as browsers use: it sees the roots of the user, the
  // machine and group policy, and the Disallowed store. A root that Windows trusts but has not
  // installed yet (automatic root update installs roots on demand) is fetched and installed
  // while this chain is built, which a copy of the ROOT store never sees. An engine reads the
  // stores when it is made and keeps what it read, so each check makes its own and a root
  // installed while the program runs counts from then on. The size is that of the structure
  // before Windows 7 added members, which every version accepts. No revocation flags: checking
  // would fetch lists from the network on every connection.
  CERT_CHAIN_ENGINE_CONFIG config{};
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveRoot);
  // dwUrlRetrievalTimeout: the "number of milliseconds before a time-out for network based URL
  // object retrievals" (missing intermediates, the root update's lists). Windows' default is
  // 15 s per URL; a network that drops that traffic would stall every check that long.
  config.dwUrlRetrievalTimeout = kChainUrlTimeoutMs;
  HCERTCHAINENGINE rawEngine = nullptr;
  if (!::CertCreateCertificateChainEngine(&config, &rawEngine)) return callFailed();
  std::unique_ptr<void, EngineFree> engine(rawEngine);
  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {serverAuth};
  // The members up to pftCacheResync exist since Windows Vista (CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
  // makes them visible; unused ones must be zero); the strong-sign members came with Windows 8,
  // so the size given ends before them.
  CERT_CHAIN_PARA para{};
  para.cbSize = offsetof(CERT_CHAIN_PARA, pStrongSignPara);
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  para.dwUrlRetrievalTimeout = kChainUrlTimeoutMs;
  PCCERT_CHAIN_CONTEXT raw = nullptr;
  if (!::CertGetCertificateChain(engine.get(), leaf.get(), nullptr, extra.get(), &para, 0, nullptr, &raw))
    return callFailed();
  std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(raw);

  // The SSL policy for a server (CertVerifyCertificateChainPolicy, CERT_CHAIN_POLICY_SSL): a
  // trusted root, validity, usage. The name is left to the caller's own check, so it is not
  // given and its mismatch is ignored.
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = kIgnoreNameMismatch;
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status))
    return callFailed();
  return {0, chain->TrustStatus.dwErrorStatus, status.dwError};
}

chainEngineFn gEngine = askChainEngine;

}  // namespace

chainVerdict readChainEngineOutcome(const chainEngineOutcome& o) {
  // An engine that could not run has judged nothing; the program's own authorities must not
  // stand in for a judgement that never came.
  if (o.CallError) return {Err::of(winErrorText(o.CallError)), false};
  const DWORD faults = o.ChainStatus & ~kIgnoredStatus;
  const DWORD policy = o.PolicyError;
  if (!faults && !policy) return {Err::none(), false};
  const bool placeable = (faults & ~kUnplacedStatus) == 0 && unplacedPolicyError(policy);
  if (placeable) return {Err::of(winErrorText(policy ? policy : chainTrustError(faults))), true};
  // A final refusal names what makes it final, not the unknown root it may also have.
  const DWORD beyond = faults & ~kUnplacedStatus;
  return {Err::of(winErrorText(beyond ? chainTrustError(beyond) : policy)), false};
}

chainEngineFn setChainEngine(chainEngineFn engine) {
  chainEngineFn old = gEngine;
  gEngine = engine ? engine : askChainEngine;
  return old;
}

chainVerdict verifyWithSystemChainEngine(const std::string& leafDer, const std::vector<std::string>& candidatesDer) {
  return readChainEngineOutcome(gEngine(leafDer, candidatesDer));
}

}  // namespace zel
