// wincrypt.h first: OpenSSL's headers then undo the names it clashes with (X509_NAME, ...).
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "platform/chain_engine_win32.h"
#include "platform/wide_win32.h"
#include "portal/tls_trust.h"
#include "support/user_cert_stores_lock_win32.h"

namespace zel {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

void addExt(X509* c, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, c, nullptr, nullptr, 0);
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
    X509_add_ext(c, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

// A certificate for `cn`, signed by issuer/issuerKey (self-signed when those are null).
CertPtr makeCert(const std::string& cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                 const std::vector<std::pair<int, const char*>>& exts) {
  X509* c = X509_new();
  X509_set_version(c, 2);
  static long serial = 1;
  ASN1_INTEGER_set(X509_get_serialNumber(c), ++serial);
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(c, key);
  for (const auto& [nid, value] : exts) addExt(c, issuer ? issuer : c, nid, value);
  X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256());
  return CertPtr(c, X509Deleter{});
}

std::vector<unsigned char> derOf(X509* c) {
  unsigned char* buf = nullptr;
  const int n = i2d_X509(c, &buf);
  std::vector<unsigned char> out(buf, buf + (n > 0 ? n : 0));
  OPENSSL_free(buf);
  return out;
}

// The certificate as a member of the current user's system store `store` while the object
// lives, so that the Wine prefix is left as it was found even when a check fails.
class StoreEntry {
 public:
  StoreEntry(const wchar_t* store, std::vector<unsigned char> der) : store_(store), der_(std::move(der)) {
    if (!lock_.held()) return;
    added_ = ::CertAddEncodedCertificateToSystemStoreW(store_, der_.data(), static_cast<DWORD>(der_.size()));
  }
  StoreEntry(const StoreEntry&) = delete;
  StoreEntry& operator=(const StoreEntry&) = delete;
  ~StoreEntry() {
    if (!added_) return;
    HCERTSTORE s = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, store_);
    PCCERT_CONTEXT probe =
        ::CertCreateCertificateContext(X509_ASN_ENCODING, der_.data(), static_cast<DWORD>(der_.size()));
    if (s && probe) {
      if (PCCERT_CONTEXT found = ::CertFindCertificateInStore(s, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr))
        ::CertDeleteCertificateFromStore(found);
    }
    if (probe) ::CertFreeCertificateContext(probe);
    if (s) ::CertCloseStore(s, 0);
  }
  bool added() const { return added_; }

 private:
  test::UserCertStoresLock lock_;  // held from before the addition until after the removal
  const wchar_t* store_;
  std::vector<unsigned char> der_;
  bool added_ = false;
};

struct TestPKI {
  TestPKI() {
    const std::string tag = std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64());
    // RSA keys: Wine's chain engine takes an ECDSA signature whose r or s has a leading zero
    // byte (about one in 128 signatures) for a bad one, so fresh P-256 keys would fail now and
    // then. Windows itself verifies either.
    const size_t bits = 2048;
    rootKey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", bits));
    interKey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", bits));
    leafKey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", bits));
    root = makeCert("ZEL chain engine test root " + tag, rootKey.get(), nullptr, nullptr,
                    {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,keyCertSign,cRLSign"}});
    inter = makeCert("ZEL chain engine test intermediate " + tag, interKey.get(), root.get(), rootKey.get(),
                     {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,keyCertSign,cRLSign"}});
    leaf = makeCert("zel-chain.test", leafKey.get(), inter.get(), interKey.get(),
                    {{NID_subject_alt_name, "DNS:zel-chain.test"}, {NID_ext_key_usage, "serverAuth"}});
    clientLeaf = makeCert("zel-client.test", leafKey.get(), inter.get(), interKey.get(),
                          {{NID_subject_alt_name, "DNS:zel-chain.test"}, {NID_ext_key_usage, "clientAuth"}});
  }
  Key rootKey, interKey, leafKey;
  CertPtr root, inter, leaf, clientLeaf;
};

// Windows builds missing roots into its store on demand (automatic root update), so the first
// attempt asks its chain engine rather than a copy of the ROOT store made at some moment: a
// root that reaches the store while the program runs is trusted from then on.
TEST(WinChainEngine, FirstAttemptTrustsWhatTheSystemTrustsNow) {
  TestPKI pki;
  ASSERT_TRUE(pki.root && pki.leaf);
  const ConnectionState cs{{pki.leaf, pki.inter}, "zel-chain.test"};
  // Once, before the root is there: the copy of the ROOT store that the old way kept.
  (void)systemRootPool();
  Err before = verifyZELConnectionWithExtra(cs, nullptr);
  EXPECT_TRUE(startsWith(before.text, "TLS Kette für zel-chain.test (eingebettete CAs: ")) << before.text;

  StoreEntry entry(L"ROOT", derOf(pki.root.get()));
  ASSERT_TRUE(entry.added()) << "CertAddEncodedCertificateToSystemStoreW: " << ::GetLastError();
  EXPECT_FALSE(verifyZELConnectionWithExtra(cs, nullptr)) << verifyZELConnectionWithExtra(cs, nullptr).text;
  EXPECT_FALSE(verifyChain(pki.leaf, {pki.inter}, nullptr));
  // The intermediate may come from the carried certificates instead of the server.
  EXPECT_FALSE(verifySystemChainWith(pki.leaf, {}, {pki.inter}));
  // Not without it: the engine gets no other source here.
  EXPECT_TRUE(verifySystemChainWith(pki.leaf, {}, {}));
  // A chain that is trusted but not for server authentication.
  EXPECT_TRUE(verifySystemChainWith(pki.clientLeaf, {pki.inter}, {}));
  // The name stays the program's own check.
  Err name = verifyZELConnectionWithExtra({{pki.leaf, pki.inter}, "other.test"}, nullptr);
  EXPECT_EQ(name.text.rfind("TLS: Name other.test passt nicht (CN=zel-chain.test SAN=zel-chain.test", 0), 0u)
      << name.text;
}


chainEngineOutcome gInjected;
chainEngineOutcome injectedEngine(const std::string&, const std::vector<std::string>&) { return gInjected; }

// The chain engine's outcome, injected: Wine's engine ignores the Disallowed store and never
// reports most of these. The chain itself is sound under the test root, which the extra pool
// holds; so an outcome that lets the later attempts run ends in acceptance, and one that is
// final shows Windows' reason.
TEST(WinChainEngine, OnlyAnUnplacedChainGoesOnToTheProgramsAuthorities) {
  TestPKI pki;
  ASSERT_TRUE(pki.root && pki.leaf);
  RootPool extra = poolOf({pki.root});
  const ConnectionState cs{{pki.leaf, pki.inter}, "zel-chain.test"};
  constexpr DWORD kRevocationUnchecked = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  const auto h = [](HRESULT r) { return static_cast<DWORD>(r); };
  const struct Case {
    const char* name;
    chainEngineOutcome outcome;
    DWORD reason;  // 0: accepted
  } cases[] = {
      {"trusted", {0, 0, 0}, 0},
      {"trusted, revocation not asked for", {0, kRevocationUnchecked, 0}, 0},
      {"unknown root", {0, CERT_TRUST_IS_UNTRUSTED_ROOT, h(CERT_E_UNTRUSTEDROOT)}, 0},
      {"unknown root, revocation not asked for", {0, CERT_TRUST_IS_UNTRUSTED_ROOT | kRevocationUnchecked,
                                                  h(CERT_E_UNTRUSTEDROOT)}, 0},
      {"partial chain", {0, CERT_TRUST_IS_PARTIAL_CHAIN, h(CERT_E_CHAINING)}, 0},
      {"partial chain the policy passes (Wine)", {0, CERT_TRUST_IS_PARTIAL_CHAIN, 0}, 0},
      {"explicit distrust", {0, CERT_TRUST_IS_EXPLICIT_DISTRUST, h(TRUST_E_EXPLICIT_DISTRUST)},
       h(TRUST_E_EXPLICIT_DISTRUST)},
      {"explicit distrust beside an unknown root",
       {0, CERT_TRUST_IS_EXPLICIT_DISTRUST | CERT_TRUST_IS_UNTRUSTED_ROOT, h(CERT_E_UNTRUSTEDROOT)},
       h(TRUST_E_EXPLICIT_DISTRUST)},
      {"bad signature", {0, CERT_TRUST_IS_NOT_SIGNATURE_VALID, h(TRUST_E_CERT_SIGNATURE)}, h(TRUST_E_CERT_SIGNATURE)},
      {"expired", {0, CERT_TRUST_IS_NOT_TIME_VALID, h(CERT_E_EXPIRED)}, h(CERT_E_EXPIRED)},
      {"expired under an unknown root", {0, CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_UNTRUSTED_ROOT,
                                         h(CERT_E_UNTRUSTEDROOT)}, h(CERT_E_EXPIRED)},
      {"wrong usage", {0, CERT_TRUST_IS_NOT_VALID_FOR_USAGE, h(CERT_E_WRONG_USAGE)}, h(CERT_E_WRONG_USAGE)},
      {"revoked", {0, CERT_TRUST_IS_REVOKED, h(CRYPT_E_REVOKED)}, h(CRYPT_E_REVOKED)},
      {"a fault the policy alone reports", {0, 0, h(CERT_E_ROLE)}, h(CERT_E_ROLE)},
      {"an unknown root with a fault the policy alone reports", {0, CERT_TRUST_IS_UNTRUSTED_ROOT, h(CERT_E_ROLE)},
       h(CERT_E_ROLE)},
      {"the engine did not run", {ERROR_NOT_ENOUGH_MEMORY, 0, 0}, ERROR_NOT_ENOUGH_MEMORY},
  };
  struct Restore {
    ~Restore() { setChainEngine(nullptr); }
  } restore;
  setChainEngine(injectedEngine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gInjected = c.outcome;
    Err e = verifyZELConnectionWithExtra(cs, extra.get());
    if (c.reason == 0) {
      EXPECT_FALSE(e) << e.text;
      continue;
    }
    EXPECT_EQ(e.text, chainErrWith("zel-chain.test", pki.leaf.get(), Err::of(winErrorText(c.reason)),
                                   embeddedCerts().size())
                          .text);
  }
}

}  // namespace
}  // namespace zel
