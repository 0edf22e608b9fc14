// Checks Authenticode signatures as Windows does, for the signing tests under Wine.
//   verify_signature ROOT.pem EXPECT:FILE...     EXPECT is "trusted" or "refused"
// ROOT.pem goes into the current user's root store for the run (under the lock the other
// store tests take) and out again. For each file: WinVerifyTrust with the Authenticode policy
// (no revocation check: the test authority publishes no lists); then, from the file's own
// signature, the signer's chain (CertGetCertificateChain for code signing) with its trust
// status and CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE). Wine's
// WinVerifyTrust does not check the signer's chain of SHA-256 certificates, so a file counts
// as trusted only when all three agree. Prints one line per file; exit 0 when every file
// came out as expected.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/user_cert_stores_lock_win32.h"

namespace {

struct Verdict {
  LONG trust = 0;             // WinVerifyTrust's result
  DWORD chainStatus = 0;      // the chain's TrustStatus.dwErrorStatus
  DWORD policy = 0;           // CertVerifyCertificateChainPolicy's dwError
  bool signerFound = false;
  bool trusted() const { return trust == 0 && signerFound && chainStatus == CERT_TRUST_NO_ERROR && policy == 0; }
};

LONG winVerifyTrust(const std::wstring& file) {
  WINTRUST_FILE_INFO fi{};
  fi.cbStruct = sizeof fi;
  fi.pcwszFilePath = file.c_str();
  WINTRUST_DATA wd{};
  wd.cbStruct = sizeof wd;
  wd.dwUIChoice = WTD_UI_NONE;
  wd.fdwRevocationChecks = WTD_REVOKE_NONE;
  wd.dwUnionChoice = WTD_CHOICE_FILE;
  wd.pFile = &fi;
  wd.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG r = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &wd);
  wd.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &wd);
  return r;
}

// The signer's chain, built from the certificates in the file's signature.
void checkChain(const std::wstring& file, Verdict& v) {
  HCERTSTORE store = nullptr;
  HCRYPTMSG msg = nullptr;
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, file.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store, &msg, nullptr))
    return;
  DWORD size = 0;
  ::CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size);
  std::vector<BYTE> buf(size);
  if (size && ::CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, buf.data(), &size)) {
    auto* si = reinterpret_cast<CMSG_SIGNER_INFO*>(buf.data());
    CERT_INFO id{};
    id.Issuer = si->Issuer;
    id.SerialNumber = si->SerialNumber;
    PCCERT_CONTEXT signer = ::CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                         CERT_FIND_SUBJECT_CERT, &id, nullptr);
    if (signer) {
      v.signerFound = true;
      LPSTR usage[] = {const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING)};
      CERT_CHAIN_PARA para{};
      para.cbSize = sizeof para;
      para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
      para.RequestedUsage.Usage.cUsageIdentifier = 1;
      para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
      // An engine of the current user's stores made now, after the test root went in: an engine
      // reads the stores once, when it is made.
      CERT_CHAIN_ENGINE_CONFIG config{};
      config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveRoot);
      HCERTCHAINENGINE engine = nullptr;
      ::CertCreateCertificateChainEngine(&config, &engine);
      PCCERT_CHAIN_CONTEXT chain = nullptr;
      if (engine && ::CertGetCertificateChain(engine, signer, nullptr, store, &para, 0, nullptr, &chain)) {
        v.chainStatus = chain->TrustStatus.dwErrorStatus;
        CERT_CHAIN_POLICY_PARA pp{};
        pp.cbSize = sizeof pp;
        CERT_CHAIN_POLICY_STATUS ps{};
        ps.cbSize = sizeof ps;
        v.policy = ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &pp, &ps)
                       ? ps.dwError
                       : ::GetLastError();
        ::CertFreeCertificateChain(chain);
      } else {
        v.chainStatus = ~0u;
      }
      if (engine) ::CertFreeCertificateChainEngine(engine);
      ::CertFreeCertificateContext(signer);
    }
  }
  ::CryptMsgClose(msg);
  ::CertCloseStore(store, 0);
}

std::wstring widen(const char* s) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  return w;
}

PCCERT_CONTEXT loadPem(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD n = 0;
  if (!::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &n, nullptr, nullptr)) return nullptr;
  std::vector<BYTE> der(n);
  if (!::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &n, nullptr, nullptr))
    return nullptr;
  return ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: verify_signature ROOT.pem trusted|refused:FILE...\n");
    return 2;
  }
  zel::test::UserCertStoresLock lock;
  if (!lock.held()) {
    std::fprintf(stderr, "cannot take the certificate stores lock\n");
    return 2;
  }
  PCCERT_CONTEXT root = loadPem(argv[1]);
  // Added as the other store tests add a root (the system-store call Wine's engine reads).
  if (!root || !::CertAddEncodedCertificateToSystemStoreW(L"ROOT", root->pbCertEncoded, root->cbCertEncoded)) {
    std::fprintf(stderr, "cannot put the test root into the user's root store\n");
    return 2;
  }
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    size_t colon = arg.find(':');
    bool wantTrusted = arg.compare(0, colon, "trusted") == 0;
    std::string file = arg.substr(colon + 1);
    Verdict v;
    std::wstring wfile = widen(file.c_str());
    v.trust = winVerifyTrust(wfile);
    checkChain(wfile, v);
    bool ok = v.trusted() == wantTrusted;
    failures += ok ? 0 : 1;
    std::printf("%s %s: %s (WinVerifyTrust 0x%08lx, signer %s, chain status 0x%lx, Authenticode policy 0x%lx)\n",
                ok ? "ok" : "FAIL", file.c_str(), v.trusted() ? "trusted" : "refused",
                static_cast<unsigned long>(v.trust), v.signerFound ? "found" : "none",
                static_cast<unsigned long>(v.chainStatus), static_cast<unsigned long>(v.policy));
  }
  HCERTSTORE rootStore = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  if (rootStore) {
    if (PCCERT_CONTEXT found =
            ::CertFindCertificateInStore(rootStore, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr))
      ::CertDeleteCertificateFromStore(found);
    ::CertCloseStore(rootStore, 0);
  }
  ::CertFreeCertificateContext(root);
  return failures ? 1 : 0;
}
