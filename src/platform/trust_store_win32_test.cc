// wincrypt.h first: OpenSSL's headers then undo the names it clashes with (X509_NAME, ...).
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/trust_store.h"
#include "support/user_cert_stores_lock_win32.h"

namespace zel {
namespace {

struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using Store = std::unique_ptr<X509_STORE, StoreFree>;
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Cert = std::unique_ptr<X509, CertFree>;

// A self-signed authority with a name no other root has.
Cert makeTestCA(const std::string& cn) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  Cert c(X509_new());
  if (!key || !c) return nullptr;
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(c.get(), name);
  X509_set_pubkey(c.get(), key);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, c.get(), c.get(), nullptr, nullptr, 0);
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE")) {
    X509_add_ext(c.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  const bool signedOk = X509_sign(c.get(), key, EVP_sha256()) > 0;
  EVP_PKEY_free(key);
  return signedOk ? std::move(c) : nullptr;
}

std::vector<unsigned char> derOf(X509* c) {
  unsigned char* buf = nullptr;
  const int n = i2d_X509(c, &buf);
  std::vector<unsigned char> out(buf, buf + (n > 0 ? n : 0));
  OPENSSL_free(buf);
  return out;
}

bool hasSubject(X509_STORE* store, const X509_NAME* subject) {
  STACK_OF(X509_OBJECT)* objs = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objs); ++i) {
    X509* c = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objs, i));
    if (c && X509_NAME_cmp(X509_get_subject_name(c), subject) == 0) return true;
  }
  return false;
}

int certCount(X509_STORE* store) {
  STACK_OF(X509_OBJECT)* objs = X509_STORE_get0_objects(store);
  int n = 0;
  for (int i = 0; i < sk_X509_OBJECT_num(objs); ++i)
    if (X509_OBJECT_get_type(sk_X509_OBJECT_value(objs, i)) == X509_LU_X509) ++n;
  return n;
}

// Whether a freshly copied system root store holds a certificate of that subject.
bool systemRootsHave(const X509_NAME* subject) {
  Store s(X509_STORE_new());
  return addSystemRoots(s.get()) && hasSubject(s.get(), subject);
}

// The test CA as a member of the current user's root store for the life of the object, so
// that the Wine prefix is left as it was found even when a check fails. (Windows itself asks
// the user to confirm such an addition; these tests run under Wine, which does not.)
class RootStoreEntry {
 public:
  explicit RootStoreEntry(std::vector<unsigned char> der) : der_(std::move(der)) {
    if (!lock_.held()) return;
    added_ = ::CertAddEncodedCertificateToSystemStoreW(L"ROOT", der_.data(), static_cast<DWORD>(der_.size()));
  }
  RootStoreEntry(const RootStoreEntry&) = delete;
  RootStoreEntry& operator=(const RootStoreEntry&) = delete;
  ~RootStoreEntry() { remove(); }
  bool added() const { return added_; }

  // Runs f on the store's own context of the certificate; false when it is not there. The
  // user's registry store is where the addition went; Wine does not pass a deletion through
  // the collection that CertOpenSystemStoreW returns.
  template <class F>
  bool withStoredCert(F f) {
    HCERTSTORE store = openUserRoot();
    if (!store) return false;
    PCCERT_CONTEXT probe =
        ::CertCreateCertificateContext(X509_ASN_ENCODING, der_.data(), static_cast<DWORD>(der_.size()));
    PCCERT_CONTEXT found =
        probe ? ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr)
              : nullptr;
    if (found) f(found);
    if (probe) ::CertFreeCertificateContext(probe);
    ::CertCloseStore(store, 0);
    return found != nullptr;
  }

  void remove() {
    if (!added_) return;
    // CertDeleteCertificateFromStore frees the context itself.
    withStoredCert([](PCCERT_CONTEXT c) { ::CertDeleteCertificateFromStore(::CertDuplicateCertificateContext(c)); });
    added_ = false;
  }

  // Restricts the certificate's purposes in the store as the certificate manager does. The
  // certificate is stored again with the property: Wine writes a registry store out only when
  // a certificate is added, and keeps the old properties when one is replaced.
  bool restrictTo(std::vector<const char*> oids) {
    std::vector<LPSTR> ids;
    for (const char* o : oids) ids.push_back(const_cast<LPSTR>(o));
    CERT_ENHKEY_USAGE usage{static_cast<DWORD>(ids.size()), ids.data()};
    PCCERT_CONTEXT c =
        ::CertCreateCertificateContext(X509_ASN_ENCODING, der_.data(), static_cast<DWORD>(der_.size()));
    if (!c) return false;
    bool done = false;
    HCERTSTORE store = openUserRoot();
    if (store && ::CertSetEnhancedKeyUsage(c, &usage)) {
      if (PCCERT_CONTEXT old = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, c, nullptr))
        ::CertDeleteCertificateFromStore(old);
      done = ::CertAddCertificateContextToStore(store, c, CERT_STORE_ADD_NEW, nullptr);
    }
    if (store) ::CertCloseStore(store, 0);
    ::CertFreeCertificateContext(c);
    return done;
  }

 private:
  static HCERTSTORE openUserRoot() {
    return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  }

  test::UserCertStoresLock lock_;  // held from before the addition until after the removal
  std::vector<unsigned char> der_;
  bool added_ = false;
};

std::string uniqueName() {
  return "ZEL trust store test " + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64());
}

TEST(WinTrustStore, CopiesTheCurrentRootStore) {
  // The counts below hold only while no other test adds or removes a root.
  test::UserCertStoresLock lock;
  ASSERT_TRUE(lock.held());
  EXPECT_FALSE(addSystemRoots(nullptr));

  Cert ca = makeTestCA(uniqueName());
  ASSERT_TRUE(ca);
  const X509_NAME* subject = X509_get_subject_name(ca.get());
  EXPECT_FALSE(systemRootsHave(subject));

  Store before(X509_STORE_new());
  ASSERT_TRUE(addSystemRoots(before.get()));
  const int count = certCount(before.get());

  {
    RootStoreEntry entry(derOf(ca.get()));
    ASSERT_TRUE(entry.added()) << "CertAddEncodedCertificateToSystemStoreW: " << ::GetLastError();
    Store with(X509_STORE_new());
    ASSERT_TRUE(addSystemRoots(with.get()));
    EXPECT_TRUE(hasSubject(with.get(), subject));
    EXPECT_EQ(certCount(with.get()), count + 1);
    // A second copy into the same store adds nothing and leaves no error behind.
    EXPECT_TRUE(addSystemRoots(with.get()));
    EXPECT_EQ(certCount(with.get()), count + 1);
    EXPECT_EQ(ERR_peek_error(), 0u);
    // A store copied earlier keeps what it had.
    EXPECT_FALSE(hasSubject(before.get(), subject));
  }
  // Every call reads the system store afresh: the removed root is gone.
  EXPECT_FALSE(systemRootsHave(subject));
}

TEST(WinTrustStore, LeavesOutRootsRestrictedToOtherPurposes) {
  Cert ca = makeTestCA(uniqueName());
  ASSERT_TRUE(ca);
  const X509_NAME* subject = X509_get_subject_name(ca.get());
  RootStoreEntry entry(derOf(ca.get()));
  ASSERT_TRUE(entry.added()) << ::GetLastError();

  ASSERT_TRUE(entry.restrictTo({szOID_PKIX_KP_CODE_SIGNING}));
  EXPECT_FALSE(systemRootsHave(subject));
  ASSERT_TRUE(entry.restrictTo({}));  // disabled for all purposes
  EXPECT_FALSE(systemRootsHave(subject));
  ASSERT_TRUE(entry.restrictTo({szOID_PKIX_KP_CODE_SIGNING, szOID_PKIX_KP_SERVER_AUTH}));
  EXPECT_TRUE(systemRootsHave(subject));
}

}  // namespace
}  // namespace zel
