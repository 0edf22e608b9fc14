#include "portal/tls_trust.h"

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/product.h"
#include "base/text.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "platform/startup.h"
#include "platform/trust_store.h"

namespace zel {
namespace {

constexpr std::string_view kBundleFileName = "harica-geant.pem";

struct BIOFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct StackFree {
  // The stack only borrows its certificates; their references belong to the CertLists.
  void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct GeneralNamesFree {
  void operator()(GENERAL_NAMES* g) const { GENERAL_NAMES_free(g); }
};

RootPool newPool() { return RootPool(X509_STORE_new(), X509StoreDeleter{}); }

void addCerts(X509_STORE* pool, const CertList& certs) {
  // A certificate already present is not an error worth knowing about.
  for (const auto& c : certs) X509_STORE_add_cert(pool, c.get());
  ERR_clear_error();
}

std::string asn1Text(const ASN1_STRING* s) {
  if (!s) return "";
  unsigned char* utf8 = nullptr;
  int n = ASN1_STRING_to_UTF8(&utf8, s);
  if (n < 0) {
    ERR_clear_error();
    return "";
  }
  std::string out(reinterpret_cast<const char*>(utf8), static_cast<size_t>(n));
  OPENSSL_free(utf8);
  return out;
}

// The common name of a distinguished name; with several, the last one counts (the most
// specific in the usual order of the attributes).
std::string commonName(const X509_NAME* name) {
  if (!name) return "";
  int idx = -1, last = -1;
  while ((idx = X509_NAME_get_index_by_NID(name, NID_commonName, idx)) >= 0) last = idx;
  if (last < 0) return "";
  return asn1Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, last)));
}

std::vector<std::string> dnsNames(X509* cert) {
  std::vector<std::string> out;
  std::unique_ptr<GENERAL_NAMES, GeneralNamesFree> names(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  if (!names) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(names.get(), i);
    if (g->type != GEN_DNS) continue;
    const ASN1_STRING* s = g->d.dNSName;
    out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                     static_cast<size_t>(ASN1_STRING_length(s)));
  }
  return out;
}

bool isCA(X509* cert) { return (X509_get_extension_flags(cert) & EXFLAG_CA) != 0; }

}  // namespace

// ---- bundle and embedded certificates ----

std::string buildCertBundle(std::vector<EmbeddedFile> files) {
  std::sort(files.begin(), files.end(),
            [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.name < b.name; });
  std::string out;
  for (const auto& f : files) {
    if (!endsWith(toLower(f.name), ".pem")) continue;
    out += f.data;
    if (f.data.empty() || f.data.back() != '\n') out += '\n';
  }
  return out;
}

const std::string& certBundle() {
  static const std::string bundle = buildCertBundle(embeddedCertFiles());
  return bundle;
}

namespace {

// One encapsulated block of a PEM text: its label and its lines from BEGIN to END.
struct PEMBlock {
  std::string_view label;
  std::string_view text;
};

// The label of a "-----BEGIN label-----" or "-----END label-----" line (trailing blanks and a
// carriage return allowed, as OpenSSL's reader allows them); nullopt for any other line.
std::optional<std::string_view> boundaryLabel(std::string_view line, std::string_view kind) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  const std::string_view dashes = "-----";
  if (!startsWith(line, dashes) || !startsWith(line.substr(dashes.size()), kind) || !endsWith(line, dashes))
    return std::nullopt;
  const size_t from = dashes.size() + kind.size();
  if (line.size() < from + dashes.size()) return std::nullopt;
  return line.substr(from, line.size() - from - dashes.size());
}

// The complete blocks of a PEM text, in order. OpenSSL's reader takes a BEGIN line without its
// END line as the start of one long block that swallows the next certificate too, so the blocks
// are framed here line by line and each is decoded on its own: a later BEGIN line starts afresh
// and an END line closes the open block only when the labels agree.
std::vector<PEMBlock> completePEMBlocks(std::string_view pem) {
  constexpr size_t kNone = std::string_view::npos;
  std::vector<PEMBlock> out;
  size_t open = kNone;  // where the open block's BEGIN line starts
  std::string_view label;
  for (size_t pos = 0; pos < pem.size();) {
    size_t eol = pem.find('\n', pos);
    const size_t next = eol == std::string_view::npos ? pem.size() : eol + 1;
    const std::string_view line = pem.substr(pos, next - pos - (eol == std::string_view::npos ? 0 : 1));
    if (auto begin = boundaryLabel(line, "BEGIN ")) {
      open = pos;
      label = *begin;
    } else if (auto end = boundaryLabel(line, "END ")) {
      if (open != kNone && *end == label) out.push_back({label, pem.substr(open, next - open)});
      open = kNone;
    }
    pos = next;
  }
  return out;
}

}  // namespace

CertList parsePEMCerts(std::string_view pem) {
  CertList out;
  for (const PEMBlock& block : completePEMBlocks(pem)) {
    if (block.label != "CERTIFICATE" || block.text.size() > static_cast<size_t>(INT_MAX)) continue;
    std::unique_ptr<BIO, BIOFree> bio(BIO_new_mem_buf(block.text.data(), static_cast<int>(block.text.size())));
    if (!bio) continue;
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &len) == 1) {
      const unsigned char* p = data;
      X509* c = d2i_X509(nullptr, &p, len);
      // Bytes after the certificate make the block unparsable, as in a strict DER reader.
      if (c && p == data + len) out.emplace_back(c, X509Deleter{});
      else X509_free(c);
      OPENSSL_free(name);
      OPENSSL_free(header);
      OPENSSL_free(data);
    }
    ERR_clear_error();
  }
  return out;
}

const CertList& embeddedCerts() {
  static std::once_flag once;
  static CertList certs;
  std::call_once(once, [] {
    keepTlsLibraryUnconfigured();  // parsing is often this process's first use of OpenSSL
    certs = parsePEMCerts(certBundle());
  });
  return certs;
}

// ---- portal certificate folder and root pools ----

std::string portalCertDir() {
  auto cache = userCacheDir();
  if (!cache.ok() || isBlank(cache.value)) return "";
  return joinPath({cache.value, "Quellmark", std::string(kProductName), "certs"});
}

void ensureExtractedCertsIn(const std::string& dir, std::string_view bundle) {
  if (dir.empty()) return;
  if (makeDirs(dir, 0700)) return;
  std::string path = joinPath({dir, std::string(kBundleFileName)});
  auto current = readFile(path);
  if (current.ok() && current.value == bundle) return;
  (void)writeFile(path, bundle, 0600);  // without the file the pool still holds the bundle
}

void ensureExtractedCerts() { ensureExtractedCertsIn(portalCertDir(), certBundle()); }

void loadDirPEMs(X509_STORE* pool, const std::string& dir) {
  if (!pool || dir.empty()) return;
  auto entries = listDir(dir);
  if (!entries.ok()) return;
  for (const auto& e : entries.value) {
    if (e.isDir) continue;
    std::string lower = toLower(e.name);
    if (!endsWith(lower, ".pem") && !endsWith(lower, ".crt") && !endsWith(lower, ".cer")) continue;
    auto data = readFile(joinPath({dir, e.name}));
    if (!data.ok()) continue;
    addCerts(pool, parsePEMCerts(data.value));
  }
}

RootPool newSystemRootPool() {
  RootPool pool = newPool();
  addSystemRoots(pool.get());
  return pool;
}

X509_STORE* systemRootPool() {
  static std::once_flag once;
  static RootPool pool;
  std::call_once(once, [] { pool = newSystemRootPool(); });
  return pool.get();
}

RootPool poolOf(const CertList& certs) {
  RootPool pool = newPool();
  addCerts(pool.get(), certs);
  return pool;
}

RootPool buildExtraRootPool(std::string_view bundle, const std::string& dir, const std::string& caPath) {
  ensureExtractedCertsIn(dir, bundle);
  RootPool pool = newSystemRootPool();
  addCerts(pool.get(), parsePEMCerts(bundle));
  loadDirPEMs(pool.get(), dir);
  if (!caPath.empty()) {
    auto data = readFile(caPath);
    if (data.ok()) addCerts(pool.get(), parsePEMCerts(data.value));
  }
  return pool;
}

RootPool extraRootPool() {
  static std::once_flag once;
  static RootPool pool;
  std::call_once(once, [] { pool = buildExtraRootPool(certBundle(), portalCertDir(), getEnv("ZEL_IPERF_CA")); });
  return pool;
}

// ---- the check ----

LeafChoice selectLeaf(const CertList& certs) {
  for (size_t i = 0; i < certs.size(); ++i) {
    X509* c = certs[i].get();
    bool qualifies = !dnsNames(c).empty() || (!isBlank(commonName(X509_get_subject_name(c))) && !isCA(c));
    if (!qualifies) continue;
    LeafChoice out{certs[i], {}};
    for (size_t k = 0; k < certs.size(); ++k) {
      if (k != i) out.others.push_back(certs[k]);
    }
    return out;
  }
  if (certs.empty()) return {};
  return {certs.front(), CertList(certs.begin() + 1, certs.end())};
}

chainVerdict chainVerdictWith(const CertPtr& leaf, const CertList& others, const CertList& embedded,
                              X509_STORE* pool) {
  if (!leaf) return {Err::of("kein Zertifikat"), false};
  if (!pool) pool = systemRootPool();
  std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
  if (!untrusted || !ctx) return {Err::of("out of memory"), false};
  for (const auto& c : others) sk_X509_push(untrusted.get(), c.get());
  for (const auto& c : embedded) sk_X509_push(untrusted.get(), c.get());
  if (X509_STORE_CTX_init(ctx.get(), pool, leaf.get(), untrusted.get()) != 1) {
    ERR_clear_error();
    return {Err::of("X509_STORE_CTX_init failed"), false};
  }
  // A context made outside a TLS handshake has no purpose and the lowest security level.
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_auth_level(param, 2);
  // Every member of a root pool is an anchor, also an authority that is not self-signed
  // (a user's intermediate, the bundle's intermediates in the last attempt). Certificates
  // sent by the server or carried as intermediates stay untrusted.
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  int ok = X509_verify_cert(ctx.get());
  int code = X509_STORE_CTX_get_error(ctx.get());
  ERR_clear_error();
  if (ok == 1) return {Err::none(), false};
  // OpenSSL stops at the first fault and builds the chain before it checks anything else, so
  // these codes mean the chain found no anchor in this pool and nothing else was judged yet.
  const bool placeable = code == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
                         code == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
                         code == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE ||
                         code == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
                         code == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN;
  return {Err::of(X509_verify_cert_error_string(code)), placeable};
}

Err verifyChainWith(const CertPtr& leaf, const CertList& others, const CertList& embedded, X509_STORE* pool) {
  return chainVerdictWith(leaf, others, embedded, pool).Error;
}

namespace {

std::string derOf(X509* c) {
  unsigned char* buf = nullptr;
  const int n = i2d_X509(c, &buf);
  std::string out = n > 0 ? std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n)) : "";
  OPENSSL_free(buf);
  return out;
}

}  // namespace

chainVerdict systemChainVerdictWith(const CertPtr& leaf, const CertList& others, const CertList& embedded) {
  if (!leaf) return {Err::of("kein Zertifikat"), false};
  if (!hasSystemChainEngine()) return chainVerdictWith(leaf, others, embedded, systemRootPool());
  std::vector<std::string> candidates;
  candidates.reserve(others.size() + embedded.size());
  for (const auto& c : others) candidates.push_back(derOf(c.get()));
  for (const auto& c : embedded) candidates.push_back(derOf(c.get()));
  return verifyWithSystemChainEngine(derOf(leaf.get()), candidates);
}

Err verifySystemChainWith(const CertPtr& leaf, const CertList& others, const CertList& embedded) {
  return systemChainVerdictWith(leaf, others, embedded).Error;
}

Err verifyChain(const CertPtr& leaf, const CertList& others, X509_STORE* pool) {
  if (!pool) return verifySystemChainWith(leaf, others, embeddedCerts());
  return verifyChainWith(leaf, others, embeddedCerts(), pool);
}

bool hostMatchesCN(std::string_view cn, std::string_view host) {
  std::string c = trim(cn), h = trim(host);
  if (c.empty() || h.empty()) return false;
  if (equalFold(c, h)) return true;
  if (!startsWith(c, "*.")) return false;
  size_t dot = h.find('.');
  if (dot == std::string::npos || dot == 0) return false;
  return equalFold(std::string_view(h).substr(dot + 1), std::string_view(c).substr(2));
}

Err matchHostname(X509* cert, const std::string& host) {
  // An address is compared with the address entries only; anything else with the DNS names,
  // a wildcard standing for one whole left-most label. The subject plays no part here.
  int r = X509_check_ip_asc(cert, host.c_str(), 0);
  if (r == -2) {
    r = X509_check_host(cert, host.data(), host.size(),
                        X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr);
  }
  ERR_clear_error();
  if (r == 1) return Err::none();
  std::string cn = commonName(X509_get_subject_name(cert));
  if (hostMatchesCN(cn, host)) return Err::none();
  auto sans = dnsNames(cert);
  return Err::of(fmt::format("Name {} passt nicht (CN={} SAN={} Aussteller={})", host, cn,
                             sans.empty() ? std::string(kDash) : join(sans, ", "),
                             commonName(X509_get_issuer_name(cert))));
}

Err chainErrWith(const std::string& host, X509* leaf, const Err& verifyError, size_t embeddedCount) {
  std::string issuer = leaf ? commonName(X509_get_issuer_name(leaf)) : "";
  return Err::of(fmt::format("TLS Kette für {} (eingebettete CAs: {}, Aussteller: {}): {}", host, embeddedCount,
                             issuer, verifyError.text));
}

Err chainErr(const std::string& host, X509* leaf, const Err& verifyError) {
  return chainErrWith(host, leaf, verifyError, embeddedCerts().size());
}

namespace {

// The check with the first attempt given as a function of the chosen leaf and the others, and
// the extra pool as a function that is called only when the first attempt could not place the
// chain: making that pool copies the system's roots, which a connection the system trusts
// never needs.
template <class FirstAttempt, class ExtraPool>
Err verifyConnection(const ConnectionState& cs, const CertList& embedded, FirstAttempt first, ExtraPool extraPool) {
  if (cs.peerCerts.empty()) return Err::of("TLS: keine Serverzertifikate");
  if (cs.serverName.empty()) return Err::of("TLS: ServerName fehlt");
  LeafChoice lc = selectLeaf(cs.peerCerts);
  chainVerdict firstVerdict = first(lc);
  if (Err e = firstVerdict.Error) {
    // The later attempts may only anchor what the first could not place; a chain it refuses
    // for what it is (a distrusted certificate, a bad signature, an expired one, the wrong
    // usage) stays refused with its reason, or the program's pools would trust again what the
    // system has withdrawn.
    if (!firstVerdict.Placeable) return chainErrWith(cs.serverName, lc.leaf.get(), e, embedded.size());
    X509_STORE* extra = extraPool();
    if (!extra) return chainErrWith(cs.serverName, lc.leaf.get(), e, embedded.size());
    e = verifyChainWith(lc.leaf, lc.others, embedded, extra);
    if (e) {
      RootPool bundleOnly = poolOf(embedded);
      e = verifyChainWith(lc.leaf, lc.others, embedded, bundleOnly.get());
      if (e) return chainErrWith(cs.serverName, lc.leaf.get(), e, embedded.size());
    }
  }
  if (Err n = matchHostname(lc.leaf.get(), cs.serverName)) return Err::of("TLS: " + n.text);
  return Err::none();
}

}  // namespace

Err verifyZELConnectionWith(const ConnectionState& cs, const CertList& embedded, X509_STORE* systemRoots,
                            X509_STORE* extra) {
  return verifyZELConnectionWithSource(cs, embedded, systemRoots, [extra] { return extra; });
}

Err verifyZELConnectionWithSource(const ConnectionState& cs, const CertList& embedded, X509_STORE* systemRoots,
                                  const std::function<X509_STORE*()>& extraPool) {
  return verifyConnection(
      cs, embedded, [&](const LeafChoice& lc) { return chainVerdictWith(lc.leaf, lc.others, embedded, systemRoots); },
      [&] { return extraPool ? extraPool() : nullptr; });
}

Err verifyZELConnectionWithExtra(const ConnectionState& cs, X509_STORE* extra) {
  keepTlsLibraryUnconfigured();
  const CertList& embedded = embeddedCerts();
  return verifyConnection(
      cs, embedded, [&](const LeafChoice& lc) { return systemChainVerdictWith(lc.leaf, lc.others, embedded); },
      [extra] { return extra; });
}

Err verifyZELConnection(const ConnectionState& cs) {
  keepTlsLibraryUnconfigured();
  const CertList& embedded = embeddedCerts();
  return verifyConnection(
      cs, embedded, [&](const LeafChoice& lc) { return systemChainVerdictWith(lc.leaf, lc.others, embedded); },
      [] { return extraRootPool().get(); });
}

}  // namespace zel
