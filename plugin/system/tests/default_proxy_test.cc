// The user's proxy setting read from a registry export.
#include "system/default_proxy.h"

#include <gtest/gtest.h>

#include <string>

#include "registry_test_env.h"

namespace kestrel {
namespace {

using testing::AsUtf16Le;
using testing::EnvGuard;
using testing::TempDir;

// Gives each row an export of its own and compares all three fields, because the server and the
// bypass list are expected even while the proxy is switched off.
TEST(DefaultProxyTest, ReadsEnableServerAndBypassFromTheSettingsKey) {
  struct Case {
    const char* values;
    bool enabled;
    const char* server;
    const char* bypass;
  };
  // The stored type matters. The text "1" enables the proxy as dword 1 does, but the text "01"
  // does not, so a numeric reading of it would fail here. A server stored as dword:00000050 must
  // come back empty, not as "80", and a binary bypass list is empty too. The last row leaves the
  // key without values and expects the proxy off.
  const Case cases[] = {
      {"\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"proxy.lan:3128\"\r\n"
       "\"ProxyOverride\"=\"127.0.0.1;*.lan;<local>\"\r\n",
       true, "proxy.lan:3128", "127.0.0.1;*.lan;<local>"},
      {"\"ProxyEnable\"=\"1\"\r\n\"ProxyServer\"=\"http=a:1;https=b:2\"\r\n", true,
       "http=a:1;https=b:2", ""},
      {"\"ProxyEnable\"=dword:00000000\r\n\"ProxyServer\"=\"p:1\"\r\n\"ProxyOverride\"=\"x\"\r\n",
       false, "p:1", "x"},
      {"\"ProxyEnable\"=\"01\"\r\n\"ProxyServer\"=dword:00000050\r\n"
       "\"ProxyOverride\"=hex:3c,00\r\n",
       false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    TempDir dir;
    EnvGuard env;
    for (const char* name : testing::kProxyVariables) env.Unset(name);
    env.Set("KESTREL_REGISTRY_FILE",
            dir.Write("settings.reg",
                      AsUtf16Le("Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                                "Internet Settings]\r\n" +
                                std::string(c.values) + "\r\n")));
    const DefaultProxy proxy = ReadDefaultProxy();
    EXPECT_EQ(proxy.enabled, c.enabled);
    EXPECT_EQ(testing::NarrowAscii(proxy.server.View()), c.server);
    EXPECT_EQ(testing::NarrowAscii(proxy.bypass.View()), c.bypass);
  }
}

}  // namespace
}  // namespace kestrel
