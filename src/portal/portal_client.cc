#include "portal/portal_client.h"

#include <curl/curl.h>

#include <memory>

#include "base/json_read.h"
#include "base/product.h"
#include "base/site.h"
#include "base/text.h"
#include "platform/os.h"
#include "portal/curl_global.h"
#include "portal/proxy.h"
#include "portal/tls_curl.h"

namespace zel {
namespace {

constexpr size_t kMaxAnswerBytes = 65536;
constexpr size_t kErrorBodyCut = 300;
constexpr long kHandshakeLimitSeconds = 10;

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

struct BodySink {
  std::string body;
  bool limitReached = false;
};

// Receives the body after gzip decoding, so the limit counts decoded bytes (curl's own size
// limit looks only at Content-Length). Past the limit the transfer is stopped: the rest would
// be ignored anyway, and reading it could take as long as the server wants.
size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  size_t len = size * n;
  size_t room = kMaxAnswerBytes - sink->body.size();
  if (len > room) {
    sink->body.append(data, room);
    sink->limitReached = true;
    return 0;  // makes curl end the transfer with CURLE_WRITE_ERROR
  }
  sink->body.append(data, len);
  return len;
}

bool appendHeader(curl_slist** list, const std::string& line) {
  curl_slist* next = curl_slist_append(*list, line.c_str());
  if (!next) return false;
  *list = next;
  return true;
}

}  // namespace

std::string targetListURL(const std::string& runURL) {
  size_t slash = runURL.rfind('/');
  if (slash == std::string::npos) return runURL + "/targets";
  return runURL.substr(0, slash) + "/targets";
}

Result<PortalAnswer> portalExchange(const std::string& url, const std::string* postBody, long limitSeconds) {
  const CURLcode globalInit = curlGlobalInit();
  if (globalInit != CURLE_OK) return fail<PortalAnswer>(curl_easy_strerror(globalInit));

  // A fresh handle per exchange: no connection, session or cookie is shared between them.
  CurlPtr h(curl_easy_init());
  if (!h) return fail<PortalAnswer>("HTTP-Client konnte nicht angelegt werden");
  CURL* c = h.get();

  curl_slist* raw = nullptr;
  bool headersOK = appendHeader(&raw, "Accept: application/json") &&
                   appendHeader(&raw, "X-ZEL-Iperf-Token: " + std::string(site::portalToken())) &&
                   appendHeader(&raw, "User-Agent: " + std::string(kUserAgent)) &&
                   // curl would otherwise wait for "100 Continue" before sending a larger report.
                   appendHeader(&raw, "Expect:");
  if (headersOK && postBody) headersOK = appendHeader(&raw, "Content-Type: application/json");
  SlistPtr headers(raw);
  if (!headersOK) return fail<PortalAnswer>("HTTP-Client: kein Speicher für die Kopfzeilen");

  char errbuf[CURL_ERROR_SIZE] = {0};
  BodySink sink;
  const proxySetting proxy = portalProxySetting();

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
  // Set both explicitly so that curl consults no other proxy variable of the environment.
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.proxy.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, proxy.noProxy.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kHandshakeLimitSeconds);  // connect + TLS handshake
  curl_easy_setopt(c, CURLOPT_TIMEOUT, limitSeconds);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (postBody) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
  }
  installZELVerification(c);

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Without a response head the exchange failed in transport (name, connect, TLS, time
  // limit). Once the head is in, a failure while reading the body (including our own stop at
  // the size limit) only ends reading: what was read is used.
  if (rc != CURLE_OK && status == 0) return fail<PortalAnswer>(transferErrorText(c, rc, errbuf));
  if (status >= 400)
    return fail<PortalAnswer>("HTTP " + std::to_string(status) + ": " + trimCut(sink.body, kErrorBodyCut));
  return ok(PortalAnswer{static_cast<int>(status), std::move(sink.body)});
}

Result<std::optional<Json>> postPortalTo(const std::string& url, const Json& report, std::string* sent,
                                         long limitSeconds) {
  using R = Result<std::optional<Json>>;
  if (sent) sent->clear();
  Result<std::string> encoded = writeJSON(report);
  if (!encoded.ok()) return R{std::nullopt, encoded.err};  // nothing is sent
  if (sent) *sent = encoded.value;

  Result<PortalAnswer> a = portalExchange(url, &encoded.value, limitSeconds);
  if (!a.ok()) return R{std::nullopt, a.err};

  return decodeRunAnswer(a.value.body);
}

Result<std::optional<Json>> decodeRunAnswer(std::string_view body) {
  using R = Result<std::optional<Json>>;
  // The identifier is only ever shown through its double value, so "-0" keeps its sign.
  Result<Json> doc = parseJSON(body, NegativeZero::signedDouble);
  if (!doc.ok()) return R{std::nullopt, Err::of("Portal-Antwort: " + doc.err.text)};
  const Json& answer = doc.value;
  if (answer.is_null()) return R{std::nullopt, Err::none()};  // reads as an object without "id"
  if (!answer.is_object())
    return R{std::nullopt, Err::of(std::string("Portal-Antwort: json: cannot read ") + answer.type_name() +
                                   " into the answer object")};
  const Json* id = member(answer, "id");
  if (!id || id->is_null()) return R{std::nullopt, Err::none()};
  return R{*id, Err::none()};
}

Result<std::optional<Json>> postPortal(const Json& report, std::string* sent) {
  return postPortalTo(std::string(site::portalRunURL()), report, sent);
}

std::string renderRunID(const std::optional<Json>& id) {
  if (!id || id->is_null()) return "<nil>";
  const Json& v = *id;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // Integers too go through their double value: 2000000 reads "2e+06".
  if (v.is_number()) return goNumber(v.get<double>());
  Result<std::string> text = writeJSON(v);
  return text.ok() ? text.value : "<nil>";
}

}  // namespace zel
