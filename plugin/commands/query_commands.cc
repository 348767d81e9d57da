#include "commands/query_commands.h"

#include <utility>

#include "system/default_browser.h"
#include "system/default_proxy.h"

namespace kestrel::commands {
namespace {

// The "ProxyServer" setting when the proxy is enabled, else nothing. A missing
// value or one that is not text (a number, say) leaves the server empty.
bool EnabledProxyServer(WideText* server) {
  DefaultProxy proxy = ReadDefaultProxy();
  if (!proxy.enabled) return false;
  *server = std::move(proxy.server);
  return true;
}

}  // namespace

std::int32_t GetDefaultBrowser(HttpSession&, CallContext& context) {
  context.SetOutput(WideText(u"result"), DefaultBrowserDescription());
  return 0;
}

// A per-protocol list ("http=a:1;https=b:2") is not taken apart: the port is
// everything after the first colon and the server everything before it.
std::int32_t GetDefaultProxyPort(HttpSession&, CallContext& context) {
  WideText server;
  WideText port;
  if (EnabledProxyServer(&server)) {
    const int colon = server.Find(u':');
    if (colon >= 0) port = server.Mid(colon + 1);
  }
  context.SetOutput(WideText(u"result"), port);
  return 0;
}

std::int32_t GetDefaultProxyServer(HttpSession&, CallContext& context) {
  WideText server;
  if (EnabledProxyServer(&server)) {
    const int colon = server.Find(u':');
    if (colon >= 0) server = server.Left(colon);
  }
  context.SetOutput(WideText(u"result"), server);
  return 0;
}

}  // namespace kestrel::commands
