// Proxies and TLS: a real tinyproxy (named, from the user's Internet
// settings, bypassed in direct mode, asking for credentials: the one retry
// and code 13) and HTTPS with a test CA made by openssl.
//
// The environment of this test program is set once, before any test runs:
// the registry file that holds the Internet settings and the extra CA file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/inspect.h"
#include "engine/lifecycle.h"
#include "engine/send_request.h"
#include "engine/system_proxy.h"
#include "engine/transfer.h"
#include "engine_test_support.h"
#include "platform/http/inet.h"

namespace kestrel::engine {
namespace {

using kestrel::testing::HttpTestServer;
using kestrel::testing::TestCertificates;
using kestrel::testing::TinyProxy;
using testing::Narrow;
using testing::SessionFor;
using testing::SetText;
using testing::SharedServer;

struct Shared {
  testing::TempDir dir;
  TestCertificates certificates;
  std::string registryFile;
};
Shared* shared = nullptr;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    shared = new Shared;
    std::string error;
    ASSERT_TRUE(shared->certificates.Create({"IP:127.0.0.1"}, &error)) << error;
    shared->registryFile = shared->dir.File("registry.reg");
    setenv("KESTREL_REGISTRY_FILE", shared->registryFile.c_str(), 1);
    setenv(inet::kCaFileVariable, shared->certificates.ca_file().c_str(), 1);
  }
  void TearDown() override {
    delete shared;
    shared = nullptr;
  }
};
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new Environment);

void WriteInternetSettings(std::string_view enable, std::string_view server) {
  testing::WriteWholeFile(
      shared->registryFile,
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
      "\"ProxyEnable\"=" +
          std::string(enable) + "\r\n\"ProxyServer\"=\"" + std::string(server) + "\"\r\n");
}

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = SharedServer();
    ASSERT_NE(server_, nullptr);
    session_ = SessionFor(server_->port());
    WriteInternetSettings("dword:00000000", "");
  }
  void TearDown() override { Stop(*session_); }

  void StartProxy(std::string user = "", std::string password = "") {
    std::string error;
    ASSERT_TRUE(proxy_.Start({user, password}, &error)) << error;
  }
  void UseNamedProxy() {
    SetText(*session_, &HttpSession::proxyServer, "127.0.0.1");
    session_->WriteField(session_->proxyPort, static_cast<std::int32_t>(proxy_.port()));
  }
  // Reads `resource` into memory after a Start in `mode`.
  std::int32_t ReadThrough(std::string_view mode, std::string_view resource) {
    SetText(*session_, &HttpSession::resource, resource);
    EXPECT_EQ(Start(*session_, testing::Wide(mode)), 0);
    testing::ProgressLog log;
    std::int32_t code = Read(*session_, log.Callbacks());
    Stop(*session_);
    return code;
  }
  bool ProxySaw(std::string_view marker) {
    return proxy_.Log().find(std::string(marker)) != std::string::npos;
  }

  HttpTestServer* server_ = nullptr;
  std::shared_ptr<HttpSession> session_;
  TinyProxy proxy_;
};

TEST_F(ProxyTest, ANamedProxyCarriesTheRequestsAndDirectModeBypassesIt) {
  StartProxy();
  UseNamedProxy();
  EXPECT_EQ(ReadThrough("", "/x?body=through&m=named-1"), 0);
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "through");
  EXPECT_TRUE(ProxySaw("m=named-1")) << proxy_.Log();
  EXPECT_EQ(ReadThrough("direct", "/x?body=around&m=direct-1"), 0);
  EXPECT_FALSE(ProxySaw("m=direct-1"));
}

TEST_F(ProxyTest, TheUsersInternetSettingsNameTheProxyOfTheDefaultMode) {
  StartProxy();
  WriteInternetSettings("dword:00000001", proxy_.Address());
  EXPECT_EQ(ReadSystemProxy().server, proxy_.Address());
  EXPECT_EQ(ReadThrough("", "/x?m=system-1"), 0);
  EXPECT_TRUE(ProxySaw("m=system-1")) << proxy_.Log();
  // Disabled settings: the request goes straight to the server.
  WriteInternetSettings("dword:00000000", proxy_.Address());
  EXPECT_EQ(ReadSystemProxy().server, "");
  EXPECT_EQ(ReadThrough("", "/x?m=system-2"), 0);
  EXPECT_FALSE(ProxySaw("m=system-2"));
}

TEST_F(ProxyTest, A407IsRetriedOnceWithTheProxyCredentials) {
  StartProxy("agent", "s3cret");
  UseNamedProxy();
  SetText(*session_, &HttpSession::proxyUser, "agent");
  SetText(*session_, &HttpSession::proxyPswd, "s3cret");
  EXPECT_EQ(ReadThrough("", "/x?body=granted&m=auth-1"), 0);
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "granted");
  std::int32_t code = 0;
  WideText text;
  ASSERT_EQ(GetLastResponse(*session_, &code, &text), 0);
  EXPECT_EQ(code, 200);
}

TEST_F(ProxyTest, MissingProxyCredentialsFailWith13AfterTheOneRetry) {
  StartProxy("agent", "s3cret");
  UseNamedProxy();
  EXPECT_EQ(ReadThrough("", "/x?m=auth-2"), kCodeProxyAuth);
  std::int32_t code = 0;
  WideText text;
  ASSERT_EQ(GetLastResponse(*session_, &code, &text), 0);
  EXPECT_EQ(code, 407);
  // GetContentLength stops the session on the failure.
  ASSERT_EQ(Start(*session_, WideText()), 0);
  WideText length;
  EXPECT_EQ(GetContentLength(*session_, &length), kCodeProxyAuth);
  EXPECT_FALSE(CurrentConnection(*session_).connection);
}

TEST_F(ProxyTest, WrongProxyCredentialsFailTheRequest) {
  StartProxy("agent", "s3cret");
  UseNamedProxy();
  SetText(*session_, &HttpSession::proxyUser, "agent");
  SetText(*session_, &HttpSession::proxyPswd, "wrong");
  // tinyproxy answers the retry with wrong credentials with 401 rather than
  // a second 407, which makes it an ordinary error status.
  const std::int32_t result = ReadThrough("", "/x?m=auth-4");
  std::int32_t code = 0;
  WideText text;
  ASSERT_EQ(GetLastResponse(*session_, &code, &text), 0);
  if (code == 407) {
    EXPECT_EQ(result, kCodeProxyAuth);
  } else {
    EXPECT_EQ(code, 401);
    EXPECT_EQ(result, kCodeRequestFailed);
  }
}

class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        server_.Start({shared->certificates.cert_file(), shared->certificates.key_file()}, &error))
        << error;
    session_ = SessionFor(server_.port());
    SetText(*session_, &HttpSession::protocol, "HTTPS");
  }
  void TearDown() override { Stop(*session_); }

  HttpTestServer server_;
  std::shared_ptr<HttpSession> session_;
};

TEST_F(HttpsTest, ABodyArrivesOverTlsWithTheTestCa) {
  SetText(*session_, &HttpSession::resource, "/x?size=50000");
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  testing::ProgressLog log;
  EXPECT_EQ(Read(*session_, log.Callbacks()), 0);
  EXPECT_EQ(Narrow(GetBuffer(*session_)), kestrel::testing::PatternBody(50000));
  WideText headers;
  EXPECT_EQ(GetHeaders(*session_, &headers), 0);
  EXPECT_EQ(Narrow(headers).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST_F(HttpsTest, ACertificateForAnotherNameIsRefused) {
  SetText(*session_, &HttpSession::host, "localhost");
  SetText(*session_, &HttpSession::resource, "/x");
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  WideText length;
  EXPECT_EQ(GetContentLength(*session_, &length), kCodeRequestFailed);
  EXPECT_EQ(session_->lastSendError, inet::kErrorSecCertCnInvalid);
}

TEST_F(HttpsTest, ATunnelThroughAnAuthenticatingProxyIsRetriedWithTheCredentials) {
  TinyProxy proxy;
  std::string error;
  ASSERT_TRUE(proxy.Start({"agent", "s3cret"}, &error)) << error;
  SetText(*session_, &HttpSession::proxyServer, "127.0.0.1");
  session_->WriteField(session_->proxyPort, static_cast<std::int32_t>(proxy.port()));
  SetText(*session_, &HttpSession::resource, "/x?body=tunnelled");
  ASSERT_EQ(Start(*session_, WideText()), 0);
  testing::ProgressLog log;
  EXPECT_EQ(Read(*session_, log.Callbacks()), kCodeProxyAuth);
  Stop(*session_);
  SetText(*session_, &HttpSession::proxyUser, "agent");
  SetText(*session_, &HttpSession::proxyPswd, "s3cret");
  ASSERT_EQ(Start(*session_, WideText()), 0);
  EXPECT_EQ(Read(*session_, log.Callbacks()), 0) << proxy.Log();
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "tunnelled");
}

}  // namespace
}  // namespace kestrel::engine
