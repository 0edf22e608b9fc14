#include "portal/proxy.h"

#include <curl/curl.h>

#include <memory>

#include "base/site.h"
#include "base/text.h"
#include "platform/os.h"

namespace zel {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

std::string part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* v = nullptr;
  if (curl_url_get(u, which, &v, flags) != CURLUE_OK || !v) return "";
  std::string out = v;
  curl_free(v);
  return out;
}

// The first non-empty of the upper- and lower-case variable.
std::string proxyEnv(const char* upper, const char* lower) {
  std::string v = getEnv(upper);
  return v.empty() ? getEnv(lower) : v;
}

// Whether the comma-separated list exempts host from the proxy, as curl reads it: "*" alone
// exempts every host; an entry (a leading dot ignored) matches the host itself and every name
// below it, without regard to letter case; IPv6 addresses stand without brackets.
bool exempt(std::string host, const std::string& list) {
  if (trim(list) == "*") return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  host = toLower(host);
  if (!host.empty() && host.back() == '.') host.pop_back();
  for (std::string entry : split(list, ',')) {
    entry = toLower(trim(entry));
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (!entry.empty() && entry.back() == '.') entry.pop_back();
    if (entry.empty()) continue;
    if (host == entry) return true;
    if (host.size() > entry.size() && endsWith(host, entry) && host[host.size() - entry.size() - 1] == '.') return true;
  }
  return false;
}

}  // namespace

proxySetting portalProxySetting() {
  return {proxyEnv("HTTPS_PROXY", "https_proxy"), proxyEnv("NO_PROXY", "no_proxy")};
}

std::string proxyHostPortFor(const std::string& url, const proxySetting& s) {
  if (trim(s.proxy).empty()) return "";
  UrlPtr target(curl_url());
  if (!target || curl_url_set(target.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "";
  if (exempt(part(target.get(), CURLUPART_HOST), s.noProxy)) return "";

  UrlPtr proxy(curl_url());
  if (!proxy || curl_url_set(proxy.get(), CURLUPART_URL, trim(s.proxy).c_str(),
                             CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return "";
  const std::string host = part(proxy.get(), CURLUPART_HOST);
  if (host.empty()) return "";
  std::string port = part(proxy.get(), CURLUPART_PORT);
  if (port.empty()) port = toLower(part(proxy.get(), CURLUPART_SCHEME)) == "https" ? "443" : "1080";
  return host + ":" + port;
}

std::string portalProxyHostPort() {
  return proxyHostPortFor(std::string(site::portalRunURL()), portalProxySetting());
}

}  // namespace zel
