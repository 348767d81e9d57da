#include "commands/query_commands.h"

#include "commands/system_queries.h"

namespace kestrel::commands {
namespace {

// The "ProxyServer" setting when the proxy is enabled, else nothing. Enabled
// means "ProxyEnable" reads exactly "1": a number 1 or the text "1" (" 1" and
// "01" do not count).
bool EnabledProxyServer(WideText* server) {
  const WideText key(kInternetSettingsKey);
  WideText enabled;
  ReadRegistryValue(RegistryRoot::kCurrentUser, key, WideText(u"ProxyEnable"), &enabled);
  if (enabled.Compare(u"1") != 0) return false;
  // A missing value or one that is not text (a number, say) leaves the
  // server empty.
  RegistryValueKind kind = RegistryValueKind::kOther;
  ReadRegistryValue(RegistryRoot::kCurrentUser, key, WideText(u"ProxyServer"), server, &kind);
  if (kind != RegistryValueKind::kString) server->Clear();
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
