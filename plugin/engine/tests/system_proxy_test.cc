// The environment's no_proxy list in the bypass-list form.
#include "engine/system_proxy.h"

#include <gtest/gtest.h>

namespace kestrel::engine {
namespace {

TEST(BypassListFromNoProxyTest, NamesDomainsNetworksAndPorts) {
  // A name yields itself and its subdomains, without leading dot, port or brackets. Networks
  // become prefixes on whole octets: /8 gives 10.*, /24 gives 192.168.1.*, and the /12 is dropped,
  // as are entries containing ; or < or a partial star.
  struct Case {
    const char* noProxy;
    const char* bypass;
  } cases[] = {
      {"", ""},
      {"*", "*"},
      {"127.0.0.1", "127.0.0.1;*.127.0.0.1"},
      {"localhost, .example.com,intra",
       "localhost;*.localhost;example.com;*.example.com;intra;*.intra"},
      {"host.test:8080", "host.test;*.host.test"},
      {"[::1]:3128 ::1", "::1;::1"},
      {"10.0.0.0/8 192.168.1.0/24 172.16.0.0/12", "10.*;192.168.1.*"},
      {"a;b <local> c*", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BypassListFromNoProxy(c.noProxy), c.bypass) << c.noProxy;
  }
}

}  // namespace
}  // namespace kestrel::engine
