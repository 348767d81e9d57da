// The proxy that the preconfigured (system) access uses: the one of the
// user's Internet settings, and the hosts that are reached without it.
#ifndef KESTREL_ENGINE_SYSTEM_PROXY_H_
#define KESTREL_ENGINE_SYSTEM_PROXY_H_

#include <string>
#include <string_view>

namespace kestrel::engine {

struct SystemProxy {
  // "host:port", or a per-protocol list; empty when no proxy is enabled:
  // exactly the value that the default proxy queries split into server and
  // port.
  std::string server;
  // The hosts that bypass it, in the bypass-list form of the internet
  // layer ("127.0.0.1;*.example.com;<local>"): the settings' ProxyOverride,
  // or, when the proxy comes from the environment and the settings name no
  // override, the environment's no_proxy (or NO_PROXY).
  std::string bypass;
};

// Reads the settings once.
SystemProxy ReadSystemProxy();

// A no_proxy value (host names, domain suffixes with or without their
// leading dot, "*", IPv4 networks in CIDR form, separated by commas or
// blanks) as a bypass list: "example.com" becomes "example.com;*.example.com".
// Ports are dropped; networks other than /8, /16, /24 and /32 are skipped.
std::string BypassListFromNoProxy(std::string_view noProxy);

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_SYSTEM_PROXY_H_
