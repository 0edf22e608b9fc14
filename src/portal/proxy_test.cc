#include "portal/proxy.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(PortalProxy, HostAndPortOfTheProxyInUse) {
  const std::string url = "https://portal.campus.example:8443/api/tools/iperf/runs";
  struct {
    const char* name;
    proxySetting s;
    std::string want;
  } cases[] = {
      {"no proxy", {"", ""}, ""},
      {"credentials are never shown", {"http://user:s3cret@proxy.campus.example:3128", ""}, "proxy.campus.example:3128"},
      {"without a scheme", {"proxy:8080", ""}, "proxy:8080"},
      {"without a port: curl's default", {"http://proxy", ""}, "proxy:1080"},
      {"https proxy without a port", {"https://proxy", ""}, "proxy:443"},
      {"IPv6 proxy", {"http://[2001:db8::1]:3128", ""}, "[2001:db8::1]:3128"},
      {"NO_PROXY names a parent domain", {"http://proxy:3128", "localhost,campus.example"}, ""},
      {"NO_PROXY with a leading dot", {"http://proxy:3128", ".campus.example"}, ""},
      {"NO_PROXY names the host in capitals", {"http://proxy:3128", " PORTAL.CAMPUS.EXAMPLE "}, ""},
      {"NO_PROXY *", {"http://proxy:3128", "*"}, ""},
      {"NO_PROXY of another domain", {"http://proxy:3128", "other.campus.example,ampus.example,portal.campus"},
       "proxy:3128"},
      {"an unreadable proxy", {"http://proxy:99999999", ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(proxyHostPortFor(url, c.s), c.want);
  }
}

}  // namespace
}  // namespace zel
