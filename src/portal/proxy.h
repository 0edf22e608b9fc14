// The proxy of the portal exchange: the conventional HTTPS_PROXY and NO_PROXY variables
// (either letter case), and nothing else of the environment.
#pragma once

#include <string>

namespace zel {

struct proxySetting {
  std::string proxy;    // HTTPS_PROXY, else https_proxy; "" for none
  std::string noProxy;  // NO_PROXY, else no_proxy
};

proxySetting portalProxySetting();

// "host:port" of the proxy through which an exchange with url goes under setting s, or ""
// when it goes direct (no proxy, or NO_PROXY names the host: "*", the host itself, or a domain
// that holds it). User name and password of the proxy are never part of it; without a port the
// exchange uses curl's default (1080, or 443 for an https:// proxy).
std::string proxyHostPortFor(const std::string& url, const proxySetting& s);

// The same for the site's portal under the environment's setting.
std::string portalProxyHostPort();

}  // namespace zel
