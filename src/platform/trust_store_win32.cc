// wincrypt.h first: OpenSSL's headers then undo the names it clashes with (X509_NAME, ...).
#include <windows.h>
#include <wincrypt.h>

#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "platform/trust_store.h"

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

}  // namespace zel
