#include "probes/http_probe.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "base/product.h"
#include "base/text.h"
#include "platform/utf8_locale.h"
#include "portal/curl_global.h"
#include "portal/tls_curl.h"
#include "probes/address.h"

namespace zel {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// What the callbacks of one transfer note down.
struct Exchange {
  CURL* h = nullptr;
  std::optional<Clock::time_point> head;  // the final response head is complete
  size_t bodyBytes = 0;
};

size_t onHeader(char* line, size_t size, size_t n, void* data) {
  auto* x = static_cast<Exchange*>(data);
  size_t len = size * n;
  // The blank line ends a head; an interim 1xx head is followed by the real one.
  if ((len == 2 && line[0] == '\r' && line[1] == '\n') || (len == 1 && line[0] == '\n')) {
    long code = 0;
    curl_easy_getinfo(x->h, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200 && !x->head) x->head = Clock::now();
  }
  return len;
}

// The body is discarded; after the limit the transfer is stopped on purpose (curl reports a
// write error, which is not a failure of the probe: the head has arrived by then).
size_t onBody(char*, size_t size, size_t n, void* data) {
  auto* x = static_cast<Exchange*>(data);
  size_t len = size * n;
  x->bodyBytes += len;
  return x->bodyBytes >= kHTTPBodyLimit ? 0 : len;
}

bool isASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool mustEncode(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

// The ASCII form (IDNA) of the host of url, by curl's own IDN support (libidn2 on Linux, the
// system's IdnToAscii on Windows); the URL parser's error text when there is none, which is
// "libcurl lacks IDN support" for a curl built without either.
Result<std::string> asciiHost(const std::string& url) {
  (void)curlGlobalInit();  // before the first handle of the process
  UrlPtr u(curl_url());
  if (!u) return fail<std::string>(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
  if (CURLUcode uc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS)) {
    return fail<std::string>(curl_url_strerror(uc));
  }
  char* host = nullptr;
  CURLUcode uc = CURLUE_OK;
  // libidn2 reads the name in the locale's encoding; ours is always UTF-8.
  withUTF8Locale([&] { uc = curl_url_get(u.get(), CURLUPART_HOST, &host, CURLU_PUNYCODE); });
  // Debian's curl 7.88 can hand out a host text together with an error: free it either way.
  std::unique_ptr<char, decltype(&curl_free)> owned(host, &curl_free);
  // curl 7.88 reports a name that IDNA refuses as a failed memory function; it is a bad name.
  if (uc == CURLUE_OUT_OF_MEMORY) uc = CURLUE_BAD_HOSTNAME;
  if (uc != CURLUE_OK) return fail<std::string>(curl_url_strerror(uc));
  if (!owned) return fail<std::string>(curl_url_strerror(CURLUE_BAD_HOSTNAME));
  return ok(std::string(owned.get()));
}

}  // namespace

std::string encodeRequestPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    if (!mustEncode(c)) {
      out += ch;
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

httpPlan planHTTP(const std::string& ip, const std::string& scheme, const Target& t) {
  httpPlan p;
  p.scheme = toLower(trim(scheme)) == "http" ? "http" : "https";
  p.port = t.httpPortFor(p.scheme);
  p.host = isLiteralIP(t.Host) ? ip : t.Host;
  const std::string path = encodeRequestPath(t.httpPath());
  p.url = p.scheme + "://" + joinHostPort(p.host, p.port) + path;
  p.dial = joinHostPort(ip, p.port);
  if (!isASCII(p.host)) {
    Result<std::string> ascii = asciiHost(p.url);
    if (!ascii.ok()) {
      p.error = ascii.err.text;
      return p;
    }
    p.host = ascii.value;
    p.url = p.scheme + "://" + joinHostPort(p.host, p.port) + path;
  }
  return p;
}

httpResult runHTTP(const std::string& ip, const std::string& scope, const std::string& via,
                   const std::string& scheme, const Target& t) {
  httpPlan plan = planHTTP(ip, scheme, t);
  httpResult r;
  r.IP = ip;
  r.Scope = scope;
  r.Via = via;
  r.URL = plan.url;
  r.SNI = plan.host;
  r.TLS = plan.scheme == "https";
  if (!safeTraceHost(ip)) {
    r.Error = "ungültige IP";
    return r;
  }
  if (!plan.error.empty()) {
    r.Error = plan.error;
    return r;
  }

  (void)curlGlobalInit();  // before the first handle of the process
  UrlPtr url(curl_url());
  if (!url) {
    r.Error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return r;
  }
  // The path goes out as given: "/a/../b" is a different resource from "/b" to many servers.
  if (CURLUcode uc = curl_url_set(url.get(), CURLUPART_URL, plan.url.c_str(), CURLU_PATH_AS_IS)) {
    r.Error = curl_url_strerror(uc);
    return r;
  }

  // An empty host and port in front apply the dial address to every connection of the
  // handle, whatever the URL names; curl still sends the URL's name as SNI.
  SlistPtr connectTo(curl_slist_append(nullptr, ("::" + plan.dial).c_str()));
  SlistPtr headers;
  for (const std::string& line : {"Host: " + plan.host, "User-Agent: " + std::string(kUserAgent),
                                  std::string("Accept: */*"), std::string("Connection: close")}) {
    // On failure curl_slist_append returns null and leaves the list as it was.
    if (curl_slist* l = curl_slist_append(headers.get(), line.c_str())) {
      (void)headers.release();
      headers.reset(l);
    }
  }

  // Declared after the lists and the URL it points to, so it goes first.
  EasyPtr h(curl_easy_init());
  if (!h) {
    r.Error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return r;
  }
  Exchange x;
  x.h = h.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  // curl parses the handle's URL once more for the transfer; that pass must keep it as well.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo.get());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  // curl counts the TLS handshake into the connect phase, so this also bounds the handshake.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
  if (r.TLS) installZELVerification(c);

  // The time covers the whole exchange up to the response head, connect and TLS handshake
  // included, and is kept when the exchange fails on the way.
  const auto start = Clock::now();
  CURLcode rc = curl_easy_perform(c);
  auto end = x.head ? *x.head : Clock::now();
  r.ElapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();

  // Once the head is in, the outcome is the status: a body that breaks off, runs into the
  // time limit or is cut at the limit does not change it.
  if (!x.head && rc != CURLE_OK) {
    r.Error = trimCut(transferErrorText(c, rc, errbuf), 300);
    return r;
  }
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  r.Status = code;
  if (code >= 200 && code <= 399) {
    r.OK = true;
  } else {
    r.Error = "HTTP " + std::to_string(code);
  }
  return r;
}

}  // namespace zel
