// Which proxy a request goes through, from a session's access mode, proxy
// text and bypass list.
#ifndef KESTREL_PLATFORM_HTTP_PROXY_CONFIG_H_
#define KESTREL_PLATFORM_HTTP_PROXY_CONFIG_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/http/inet.h"

namespace kestrel::inet {

struct ProxyConfig {
  std::string http;   // proxy URL for http requests ("http://host:port"), empty = direct
  std::string https;  // the same for https requests (tunnelled with CONNECT)
  std::vector<std::string> bypass;
};

// kErrorInvalidParameter when kNamedProxy names no usable HTTP proxy.
Status ParseProxyConfig(AccessMode access, std::string_view proxy, std::string_view bypass,
                        ProxyConfig* out);

// The proxy URL for a request to `host`, or empty for a direct request.
std::string ProxyFor(const ProxyConfig& config, bool secure, std::string_view host);

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_PROXY_CONFIG_H_
