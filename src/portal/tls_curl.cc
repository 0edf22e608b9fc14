#include "portal/tls_curl.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <map>
#include <mutex>

namespace zel {
namespace {

// Per-handle state lives here because an easy handle has no slot of its own that the caller
// does not also use (CURLOPT_PRIVATE). Entries exist only while they carry something: a
// custom check, or a rejection not yet taken.
struct HandleState {
  ConnectionCheck check;
  std::string rejection;
};

std::mutex gMu;
std::map<CURL*, HandleState>& registry() {
  static std::map<CURL*, HandleState> r;
  return r;
}

void dropIfIdle(std::map<CURL*, HandleState>::iterator it) {
  if (!it->second.check && it->second.rejection.empty()) registry().erase(it);
}

void setRejection(CURL* h, std::string text) {
  std::lock_guard lock(gMu);
  auto& r = registry();
  if (text.empty()) {
    auto it = r.find(h);
    if (it == r.end()) return;
    it->second.rejection.clear();
    dropIfIdle(it);
    return;
  }
  r[h].rejection = std::move(text);
}

ConnectionCheck checkFor(CURL* h) {
  std::lock_guard lock(gMu);
  auto it = registry().find(h);
  return it == registry().end() ? ConnectionCheck{} : it->second.check;
}

ConnectionState connectionState(X509_STORE_CTX* x) {
  ConnectionState cs;
  // OpenSSL hands the peer's chain in the order sent as the untrusted stack (leaf first);
  // the leaf is also the context's target certificate.
  X509* target = X509_STORE_CTX_get0_cert(x);
  STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(x);
  auto add = [&cs](X509* c) {
    if (c && X509_up_ref(c) == 1) cs.peerCerts.emplace_back(c, X509Deleter{});
  };
  int n = sent ? sk_X509_num(sent) : 0;
  if (target && (n == 0 || sk_X509_value(sent, 0) != target)) add(target);
  for (int i = 0; i < n; ++i) add(sk_X509_value(sent, i));

  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(x, SSL_get_ex_data_X509_STORE_CTX_idx()));
  const char* sni = ssl ? SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name) : nullptr;
  if (sni) cs.serverName = sni;
  return cs;
}

// Replaces OpenSSL's own chain verification for the connection.
int verifyPeer(X509_STORE_CTX* x, void* arg) {
  auto* h = static_cast<CURL*>(arg);
  Err e;
  try {
    ConnectionState cs = connectionState(x);
    ConnectionCheck check = checkFor(h);
    e = check ? check(cs) : verifyZELConnection(cs);
  } catch (const std::exception& ex) {
    // Nothing may unwind through OpenSSL; a check that cannot run refuses.
    e = Err::of(std::string("TLS: ") + ex.what());
  } catch (...) {
    e = Err::of("TLS: Prüfung fehlgeschlagen");
  }
  if (e) {
    setRejection(h, e.text.empty() ? "TLS: abgelehnt" : e.text);
    X509_STORE_CTX_set_error(x, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  setRejection(h, "");
  X509_STORE_CTX_set_error(x, X509_V_OK);
  return 1;
}

CURLcode sslContextHook(CURL* h, void* sslctx, void*) {
  auto* ctx = static_cast<SSL_CTX*>(sslctx);
  // curl has set SSL_VERIFY_NONE (its own check is off); without SSL_VERIFY_PEER the result
  // of the callback below would be ignored and the handshake would go on.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, verifyPeer, h);
  setRejection(h, "");  // a new connection: forget the last one's rejection
  return CURLE_OK;
}

}  // namespace

void installZELVerificationWith(CURL* h, ConnectionCheck check) {
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // A resumed session skips the certificate exchange and with it the check.
  curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, sslContextHook);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, nullptr);

  std::lock_guard lock(gMu);
  auto& r = registry();
  if (check) r[h] = HandleState{std::move(check), ""};
  else r.erase(h);
}

void installZELVerification(CURL* h) { installZELVerificationWith(h, nullptr); }

std::string tlsRejection(CURL* h) {
  std::lock_guard lock(gMu);
  auto it = registry().find(h);
  return it == registry().end() ? "" : it->second.rejection;
}

std::string transferErrorText(CURL* h, CURLcode rc, const char* errbuf) {
  std::string text = (errbuf && *errbuf) ? errbuf : curl_easy_strerror(rc);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::lock_guard lock(gMu);
  auto it = registry().find(h);
  if (it == registry().end()) return text;
  if (rc != CURLE_OK && !it->second.rejection.empty()) text += ": " + it->second.rejection;
  it->second.rejection.clear();
  dropIfIdle(it);
  return text;
}

}  // namespace zel
