// The user's proxy environment, as one "host:port" text.
//
// The variables are tried in this order, and the first that names a usable
// HTTP proxy wins: http_proxy, HTTP_PROXY, https_proxy, HTTPS_PROXY,
// all_proxy, ALL_PROXY. The plain HTTP proxy comes first because the
// registry's single proxy value is the one plain requests use; lower case
// comes before upper case as most command-line tools read it.
//
// A value is a URL or a bare "host[:port]". The scheme (only http:// and
// https:// name an HTTP proxy; socks and others are skipped), any user name
// and password before "@", and any path after the authority are stripped:
// credentials from the environment are never passed on. Values that are
// empty, too long or hold characters outside printable ASCII are skipped.
#ifndef KESTREL_PLATFORM_REGISTRY_PROXY_ENV_H_
#define KESTREL_PLATFORM_REGISTRY_PROXY_ENV_H_

#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

// "host" or "host:port" from one proxy URL, or nothing when it names no HTTP proxy.
std::optional<std::string> ProxyHostPort(std::string_view url);

// The proxy named by the environment, or nothing.
std::optional<std::string> EnvironmentProxyServer();

}  // namespace kestrel

#endif  // KESTREL_PLATFORM_REGISTRY_PROXY_ENV_H_
