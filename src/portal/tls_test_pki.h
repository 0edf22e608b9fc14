// Test certificates for the TLS trust tests, made by tests/fixtures/tls_pki.sh (see there for
// the names and what signs what): once per test process, or on Windows, where the tests have
// no shell, once per test run by the suite's set-up step into the build tree.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portal/tls_trust.h"
#include "support/support.h"

namespace zel::test {

// The folder with NAME.pem / NAME.key; empty when the certificates could not be made.
inline const std::string& tlsPKIDir() {
#ifdef _WIN32
  static const std::string path =
      slurp(binaryDir() + "/tests/pki/os-root.pem").empty() ? "" : binaryDir() + "/tests/pki";
  return path;
#else
  static TempDir dir;
  static const bool made = run({"bash", sourceDir() + "/tests/fixtures/tls_pki.sh", dir.path}) == 0;
  static const std::string path = made ? dir.path : "";
  return path;
#endif
}

inline std::string pkiFile(const std::string& name) { return tlsPKIDir() + "/" + name; }

// The certificates of the named PEM files, in order.
inline CertList pkiCerts(const std::vector<std::string>& names) {
  CertList out;
  for (const auto& n : names) {
    CertList c = parsePEMCerts(slurp(pkiFile(n + ".pem")));
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

inline std::string subjectCN(X509* c) {
  char buf[256] = {0};
  X509_NAME_get_text_by_NID(X509_get_subject_name(c), NID_commonName, buf, sizeof buf);
  return buf;
}

}  // namespace zel::test
