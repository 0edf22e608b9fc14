#include "platform/trust_store.h"

#include <dirent.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace zel {
namespace {

// Whether dir holds at least one of the links that c_rehash / update-ca-certificates make
// ("<8 hex digits>.<n>"): only then can a lookup by subject hash find its roots there.
bool hasHashedLinks(const char* dir) {
  DIR* d = ::opendir(dir);
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (std::strlen(n) < 10 || n[8] != '.') continue;
    bool hex = true;
    for (int i = 0; i < 8 && hex; ++i)
      hex = (n[i] >= '0' && n[i] <= '9') || (n[i] >= 'a' && n[i] <= 'f');
    if (hex && n[9] >= '0' && n[9] <= '9') {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string envOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

}  // namespace

bool addSystemRoots(X509_STORE* store) {
  if (!store) return false;
  // OpenSSL's default locations, as X509_STORE_set_default_paths takes them (SSL_CERT_FILE and
  // SSL_CERT_DIR honoured), with one difference: the bundle file is parsed whole when it is
  // added (some hundred certificates, most of a short run's CPU), while the hashed directory
  // is read lazily, one root per subject a chain asks for. So the file is added only when it
  // was named explicitly or the directory has no hashed links to find the same roots by.
  const std::string file = envOr(X509_get_default_cert_file_env(), X509_get_default_cert_file());
  const std::string dir = envOr(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
  const bool fileNamed = std::getenv(X509_get_default_cert_file_env()) != nullptr;
  bool ok = false;
  if (X509_LOOKUP* l = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir()))
    ok = X509_LOOKUP_add_dir(l, dir.c_str(), X509_FILETYPE_PEM) == 1;
  if (fileNamed || !hasHashedLinks(dir.c_str())) {
    if (X509_LOOKUP* l = X509_STORE_add_lookup(store, X509_LOOKUP_file()))
      ok = X509_LOOKUP_load_file(l, file.c_str(), X509_FILETYPE_PEM) == 1 || ok;
  }
  // A missing default file leaves an error on the thread's queue that later TLS calls would
  // misread as their own.
  ERR_clear_error();
  return ok;
}

// The distribution's roots are plain files that OpenSSL validates against itself.
bool hasSystemChainEngine() { return false; }

chainVerdict verifyWithSystemChainEngine(const std::string&, const std::vector<std::string>&) {
  return {Err::of("no system chain engine"), false};
}

}  // namespace zel
