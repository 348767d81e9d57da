// The proxy environment, alone and presented as the user's Internet settings.
#include "platform/registry/proxy_env.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "registry_test_env.h"

namespace kestrel {
namespace {

using testing::AsUtf8;
using testing::EnvGuard;
using testing::TempDir;

constexpr std::u16string_view kSettings =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

TEST(ProxyHostPort, StripsSchemeCredentialsAndPath) {
  struct Case {
    const char* url;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"http://proxy.example:3128", "proxy.example:3128"},
      {"http://proxy.example:3128/", "proxy.example:3128"},
      {"https://user:secret@proxy.example:8443/path?q=1", "proxy.example:8443"},
      {"http://us%40er:p@ss@proxy:1", "proxy:1"},
      {"HTTP://Proxy:80", "Proxy:80"},
      {"proxy.example:8080", "proxy.example:8080"},
      {"user:pw@proxy.example:8080", "proxy.example:8080"},
      {"proxy.example", "proxy.example"},
      {"http://proxy.example", "proxy.example"},
      {"http://proxy.example:", "proxy.example"},
      {"  http://10.0.0.1:3128 \n", "10.0.0.1:3128"},
      {"http://[::1]:3128", "[::1]:3128"},
      {"http://proxy:1?x=@evil", "proxy:1"},
      {"socks5://proxy:1080", std::nullopt},
      {"socks5h://user:pw@proxy:1080", std::nullopt},
      {"ftp://proxy:21", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"http://", std::nullopt},
      {"http://user:pw@", std::nullopt},
      {"http://:8080", std::nullopt},
      {"http://pro xy:1", std::nullopt},
      {"http://pr\x01oxy:1", std::nullopt},
      {"http://caf\xc3\xa9:1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProxyHostPort(c.url), c.expected) << c.url;
  EXPECT_EQ(ProxyHostPort(std::string(2000, 'a')), std::nullopt);
}

class ProxyEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : testing::kProxyVariables) env_.Unset(name);
    env_.Set("KESTREL_REGISTRY_FILE", dir_.path() + "/none.reg");
  }
  void UseRegistry(const std::string& body) {
    env_.Set("KESTREL_REGISTRY_FILE",
             dir_.Write("registry.reg",
                        AsUtf8("Windows Registry Editor Version 5.00\r\n\r\n" + body, false)));
  }
  // The two proxy values as the proxy queries read them: "" when absent.
  std::pair<std::u16string, std::u16string> Settings() {
    RegistryValue enable, server;
    std::u16string e, s;
    if (RegistryReadValue(RegistryRoot::kCurrentUser, kSettings, u"ProxyEnable", &enable) ==
        kRegistryOk) {
      e = enable.kind == RegistryValueKind::kDword ? (enable.dword == 1 ? u"1" : u"other")
                                                   : enable.text;
    }
    if (RegistryReadValue(RegistryRoot::kCurrentUser, kSettings, u"proxyserver", &server) ==
        kRegistryOk) {
      s = server.text;
    }
    return {e, s};
  }

  TempDir dir_;
  EnvGuard env_;
};

TEST_F(ProxyEnvironmentTest, PrecedenceOfTheVariables) {
  const char* const order[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                               "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    env_.Set(order[i], "http://p" + std::to_string(i) + ":" + std::to_string(1000 + i));
  }
  // Removing the winner each time hands the answer to the next in line.
  for (std::size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(EnvironmentProxyServer(), "p" + std::to_string(i) + ":" + std::to_string(1000 + i))
        << order[i];
    env_.Unset(order[i]);
  }
  EXPECT_EQ(EnvironmentProxyServer(), std::nullopt);
}

TEST_F(ProxyEnvironmentTest, UnusableValuesFallThrough) {
  env_.Set("http_proxy", "");
  env_.Set("HTTP_PROXY", "socks5://s:1080");
  env_.Set("all_proxy", "http://fallback:8080");
  EXPECT_EQ(EnvironmentProxyServer(), "fallback:8080");
}

TEST_F(ProxyEnvironmentTest, EnvironmentIsPresentedWithoutCredentials) {
  env_.Set("https_proxy", "http://alice:s3cret@corp-proxy:3128/");
  EXPECT_EQ(Settings(), std::make_pair(std::u16string(u"1"), std::u16string(u"corp-proxy:3128")));

  RegistryKey key;
  ASSERT_EQ(RegistryOpenKey(RegistryRoot::kCurrentUser, kSettings, &key), kRegistryOk);
  ASSERT_EQ(key.values.size(), 2u);
  for (const RegistryValue& v : key.values) {
    // Text data is UTF-16LE: drop the zero high bytes before searching.
    std::string narrow;
    for (uint8_t b : v.data) {
      if (b != 0) narrow.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(narrow.find("s3cret"), std::string::npos);
    EXPECT_EQ(narrow.find("alice"), std::string::npos);
    EXPECT_EQ(v.text.find(u"alice"), std::u16string::npos);
  }
  RegistryValue enable;
  ASSERT_EQ(RegistryQueryValue(key, u"ProxyEnable", &enable), kRegistryOk);
  EXPECT_EQ(enable.type, kRegDword);
  EXPECT_EQ(enable.data, (std::vector<uint8_t>{1, 0, 0, 0}));
  // The key's ancestors exist too, as they would in a real registry.
  EXPECT_EQ(RegistryOpenKey(RegistryRoot::kCurrentUser, u"Software\\Microsoft", &key), kRegistryOk);
}

TEST_F(ProxyEnvironmentTest, FileDecidesWhenItSetsEitherValue) {
  env_.Set("http_proxy", "http://envproxy:3128");
  const std::string key =
      "[HKEY_CURRENT_USER\\" + std::string(kSettings.begin(), kSettings.end()) + "]\r\n";
  struct Case {
    const char* name;
    std::string file;
    std::pair<std::u16string, std::u16string> expected;
  };
  const Case cases[] = {
      {"no file", "", {u"1", u"envproxy:3128"}},
      {"key without proxy values", key + "\"Other\"=\"x\"\r\n", {u"1", u"envproxy:3128"}},
      {"proxy switched off", key + "\"ProxyEnable\"=dword:00000000\r\n", {u"other", u""}},
      {"only a server", key + "\"ProxyServer\"=\"filed:81\"\r\n", {u"", u"filed:81"}},
      {"both set",
       key + "\"proxyenable\"=\"1\"\r\n\"ProxyServer\"=\"filed:81\"\r\n",
       {u"1", u"filed:81"}},
      {"values deleted",
       key + "\"ProxyEnable\"=dword:1\r\n\"ProxyEnable\"=-\r\n",
       {u"1", u"envproxy:3128"}},
  };
  for (const Case& c : cases) {
    if (c.file.empty()) {
      env_.Set("KESTREL_REGISTRY_FILE", dir_.path() + "/none.reg");
    } else {
      UseRegistry(c.file);
    }
    EXPECT_EQ(Settings(), c.expected) << c.name;
  }
}

TEST_F(ProxyEnvironmentTest, NothingIsPresentedWithoutAProxy) {
  EXPECT_EQ(Settings(), std::make_pair(std::u16string(), std::u16string()));
  RegistryKey key;
  EXPECT_EQ(RegistryOpenKey(RegistryRoot::kCurrentUser, kSettings, &key), kRegistryNotFound);

  env_.Set("all_proxy", "socks5://s:1080");
  EXPECT_EQ(Settings(), std::make_pair(std::u16string(), std::u16string()));
}

}  // namespace
}  // namespace kestrel
