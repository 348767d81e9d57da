// The proxy of the user's Internet settings: the values of
// "Software\Microsoft\Windows\CurrentVersion\Internet Settings" under
// HKEY_CURRENT_USER that the proxy queries and the engine's preconfigured
// access use.
#ifndef KESTREL_SYSTEM_DEFAULT_PROXY_H_
#define KESTREL_SYSTEM_DEFAULT_PROXY_H_

#include "support/wide_text.h"

namespace kestrel {

struct DefaultProxy {
  // "ProxyEnable" reads exactly "1": a number 1 or the text "1" (" 1" and
  // "01" do not count).
  bool enabled = false;
  // "ProxyServer" ("host:port", or a per-protocol list such as
  // "http=a:1;https=b:2") when it is text; empty otherwise.
  WideText server;
  // "ProxyOverride", the hosts reached directly ("127.0.0.1;*.local;<local>"),
  // when it is text; empty otherwise.
  WideText bypass;
};

// Reads the three values in one opening of the key. Missing values, a missing
// key and an unusable registry give their empty defaults.
DefaultProxy ReadDefaultProxy();

}  // namespace kestrel

#endif  // KESTREL_SYSTEM_DEFAULT_PROXY_H_
