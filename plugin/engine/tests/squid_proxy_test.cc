// The engine through real proxies: one squid (an open port and one asking for
// Basic credentials) started once for this whole program, tinyproxy beside
// it, an HTTPS test server with a test CA and the plain test server.
//
// HTTPS through a proxy runs in a tunnel that later requests of the session
// reuse; the user's Internet settings (registry file) and the environment
// name the system proxy and the hosts that bypass it.
//
// The environment of this program (registry file, CA file, proxy variables)
// is process-wide, so it runs as one test process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "engine/inspect.h"
#include "engine/lifecycle.h"
#include "engine/send_request.h"
#include "engine/transfer.h"
#include "engine_test_support.h"
#include "platform/http/inet.h"

namespace kestrel::engine {
namespace {

using kestrel::testing::HttpTestServer;
using kestrel::testing::ScopedEnv;
using kestrel::testing::Squid;
using kestrel::testing::TestCertificates;
using kestrel::testing::TinyProxy;
using testing::Narrow;
using testing::SessionFor;
using testing::SetText;
using testing::SharedServer;

// A short receive time-out, so that a response that never becomes ready
// fails the test in seconds rather than half a minute.
constexpr std::uint32_t kReceiveTimeoutMs = 4000;

// Environment::SetUp builds this once and TearDown deletes it. Members are destroyed in reverse
// order of declaration, so the proxies and the secure server go before the certificates and the
// folder that holds the registry file.
struct Shared {
  testing::TempDir dir;
  TestCertificates certificates;
  std::string registryFile;
  HttpTestServer secure;
  Squid squid;
  // Tells a machine without squid from a squid that would not start: the first skips the squid
  // cases, the second fails the set-up.
  bool squidMissing = false;
  std::string squidError;
  TinyProxy tinyproxy;
};
// Null until Environment::SetUp has run, so fixtures and test bodies may use it but static
// initialisers may not.
Shared* shared = nullptr;

// Both spellings of each name are cleared, because a value inherited from the calling shell would
// send requests through a proxy that no test chose.
const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    shared = new Shared;
    for (const char* name : kProxyVariables) unsetenv(name);
    std::string error;
    // The certificate carries the address and the name localhost, so a client that checks host
    // names accepts either.
    ASSERT_TRUE(shared->certificates.Create({"IP:127.0.0.1", "DNS:localhost"}, &error)) << error;
    shared->registryFile = shared->dir.File("registry.reg");
    // Only the path is published here. The fixtures write the file itself through
    // WriteInternetSettings, before each test.
    setenv("KESTREL_REGISTRY_FILE", shared->registryFile.c_str(), 1);
    // The secure server's certificate comes from the test CA, so this must be in place before the
    // first HTTPS request.
    setenv(inet::kCaFileVariable, shared->certificates.ca_file().c_str(), 1);
    ASSERT_TRUE(shared->secure.Start(
        {shared->certificates.cert_file(), shared->certificates.key_file()}, &error))
        << error;
    ASSERT_TRUE(shared->tinyproxy.Start({}, &error)) << error;
    // A false result is accepted only together with squidMissing. Any other failure trips the
    // assertion inside and shows squid's own error text.
    if (!shared->squid.Start({}, &shared->squidError, &shared->squidMissing)) {
      ASSERT_TRUE(shared->squidMissing) << shared->squidError;
    }
  }
  void TearDown() override {
    delete shared;
    shared = nullptr;
  }
};
// GoogleTest takes ownership of the Environment object. The variable exists so that the
// registration runs during static initialisation, ahead of main's test run.
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new Environment);

// The Internet settings key with the given value lines (or an empty file).
void WriteInternetSettings(std::string_view values) {
  // The header is written even without values, so an empty argument gives a file that holds no
  // key. Fixtures use this to clear what an earlier test wrote.
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  if (!values.empty()) {
    text +=
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
        "Settings]\r\n" +
        std::string(values);
  }
  testing::WriteWholeFile(shared->registryFile, text);
}

// The name becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores; the kind picks the port, the account and the log.
struct ProxyCase {
  const char* name;
  enum Kind { kSquid, kSquidWithAccount, kTinyproxy } kind;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as raw bytes.
void PrintTo(const ProxyCase& c, std::ostream* out) {
  *out << c.name;
}

// Runs each test once per proxy against the HTTPS server. SetUp leaves the session configured but
// not started and names no proxy in it; the test does that through UseNamedProxy or through the
// environment.
class ProxyTunnelTest : public ::testing::TestWithParam<ProxyCase> {
 protected:
  void SetUp() override {
    ProxyCase c = GetParam();
    // The skip returns before session_ is set, yet GoogleTest still calls TearDown, which is why
    // TearDown checks for null.
    if (c.kind != ProxyCase::kTinyproxy && shared->squidMissing) GTEST_SKIP() << shared->squidError;
    WriteInternetSettings("");
    session_ = SessionFor(shared->secure.port());
    SetText(*session_, &HttpSession::protocol, "HTTPS");
    session_->WriteField(session_->receiveTimeout, kReceiveTimeoutMs);
    // Kept in a member because it is used in two ways: UseNamedProxy writes it into the session,
    // and the environment test builds a URL from it.
    proxyPort_ = c.kind == ProxyCase::kTinyproxy          ? shared->tinyproxy.port()
                 : c.kind == ProxyCase::kSquidWithAccount ? shared->squid.auth_port()
                                                          : shared->squid.port();
    if (c.kind == ProxyCase::kSquidWithAccount) {
      SetText(*session_, &HttpSession::proxyUser, "agent");
      SetText(*session_, &HttpSession::proxyPswd, "s3cret");
    }
  }
  void TearDown() override {
    if (session_) Stop(*session_);
  }
  void UseNamedProxy() {
    SetText(*session_, &HttpSession::proxyServer, "127.0.0.1");
    session_->WriteField(session_->proxyPort, static_cast<std::int32_t>(proxyPort_));
  }
  std::string Log() const {
    return GetParam().kind == ProxyCase::kTinyproxy ? shared->tinyproxy.Log() : shared->squid.Log();
  }
  // GetContentLength, then Read, in one started session.
  void ExpectLengthThenBody(std::string_view resource, std::string_view body) {
    SetText(*session_, &HttpSession::resource, resource);
    // The empty text leaves the choice of proxy to the session's fields, the registry file and the
    // environment; tests that want no proxy pass "direct" instead.
    ASSERT_EQ(Start(*session_, WideText()), 0);
    WideText length;
    // Asking for the length first means that Read meets a tunnel already in place. For
    // "tunnelled-body" the length is "14". A failed ASSERT leaves this helper only, and the
    // calling test goes on.
    ASSERT_EQ(GetContentLength(*session_, &length), 0) << Log();
    EXPECT_EQ(Narrow(length), std::to_string(body.size()));
    testing::ProgressLog log;
    EXPECT_EQ(Read(*session_, log.Callbacks()), 0) << Log();
    EXPECT_EQ(Narrow(GetBuffer(*session_)), body);
    std::int32_t code = 0;
    WideText text;
    // A proxy also answers CONNECT with a 200, usually under another phrase, so the text is
    // compared as well as the code to show that the origin's status was kept.
    ASSERT_EQ(GetLastResponse(*session_, &code, &text), 0);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(Narrow(text), "OK");
  }

  std::shared_ptr<HttpSession> session_;
  std::uint16_t proxyPort_ = 0;
};

TEST_P(ProxyTunnelTest, TheSecondRequestOverAReusedTunnelGetsTheOriginsResponse) {
  UseNamedProxy();
  ExpectLengthThenBody("/x?body=tunnelled-body", "tunnelled-body");
}

TEST_P(ProxyTunnelTest, ASameHostRedirectFollowsOverTheTunnel) {
  UseNamedProxy();
  // The escaped ? and = belong to the location value, so the redirect leads to
  // /tiny.txt?body=tiny. It names no host and therefore stays on the same one; the body "tiny"
  // shows that it was followed.
  SetText(*session_, &HttpSession::resource, "/r?status=302&location=/tiny.txt%3Fbody%3Dtiny");
  ASSERT_EQ(Start(*session_, WideText()), 0);
  testing::ProgressLog log;
  EXPECT_EQ(Read(*session_, log.Callbacks()), 0) << Log();
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "tiny");
}

TEST_P(ProxyTunnelTest, TheSystemProxyFromTheEnvironmentReusesItsTunnelToo) {
  // The environment names the proxy without an account; the session's
  // proxy credentials answer the authenticating port's 407.
  ScopedEnv proxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxyPort_));
  ExpectLengthThenBody("/x?body=system-proxy&m=env-tunnel", "system-proxy");
  // Stop has to come before the search below, since it is what closes the tunnel.
  Stop(*session_);
  // The proxy logs the tunnel once it has closed.
  const std::string tunnel = "127.0.0.1:" + std::to_string(shared->secure.port());
  bool logged = false;
  // The proxy writes its log in its own time, so this looks up to 100 times, 20 ms apart, for
  // about two seconds, and ends at the first hit.
  for (int i = 0; i < 100 && !logged; ++i) {
    logged = Log().find(tunnel) != std::string::npos;
    if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(logged) << Log();
}

// The generator receives GoogleTest's parameter info, whose param member is the ProxyCase, and
// gives names such as Proxies/ProxyTunnelTest.ASameHostRedirectFollowsOverTheTunnel/squid_account.
INSTANTIATE_TEST_SUITE_P(Proxies, ProxyTunnelTest,
                         ::testing::Values(ProxyCase{"squid", ProxyCase::kSquid},
                                           ProxyCase{"squid_account", ProxyCase::kSquidWithAccount},
                                           ProxyCase{"tinyproxy", ProxyCase::kTinyproxy}),
                         [](const auto& param) { return std::string(param.param.name); });

// Sends plain HTTP to the shared test server with squid as the possible proxy. One session serves
// a whole test, while the proxy, the account or the settings change between its reads.
class SquidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (shared->squidMissing) GTEST_SKIP() << shared->squidError;
    WriteInternetSettings("");
    server_ = SharedServer();
    ASSERT_NE(server_, nullptr);
    session_ = SessionFor(server_->port());
    session_->WriteField(session_->receiveTimeout, kReceiveTimeoutMs);
  }
  void TearDown() override {
    if (session_) Stop(*session_);
  }
  // One full Start, Read and Stop, returning Read's code. The closing Stop makes the next call
  // start anew with whatever the test has changed since; callers still fetch the text with
  // GetBuffer afterwards.
  std::int32_t ReadResource(std::string_view resource) {
    SetText(*session_, &HttpSession::resource, resource);
    EXPECT_EQ(Start(*session_, WideText()), 0);
    testing::ProgressLog log;
    std::int32_t code = Read(*session_, log.Callbacks());
    Stop(*session_);
    return code;
  }
  // Reads an echo of the request; true when squid forwarded it.
  bool ReadThroughSquid(std::string_view host) {
    SetText(*session_, &HttpSession::host, host);
    EXPECT_EQ(ReadResource("/echo"), 0);
    // Squid adds a Via header to what it forwards, and the echo returns the request as the server
    // received it. The leading line break ties the match to the start of a header line.
    return Narrow(GetBuffer(*session_)).find("\r\nVia: ") != std::string::npos;
  }

  HttpTestServer* server_ = nullptr;
  std::shared_ptr<HttpSession> session_;
};

// The two refusals come first on the same session, so the last step also shows that a rejected
// account does not spoil a later start with the right one.
TEST_F(SquidTest, TheAuthenticatingPortTakesTheAccountOnTheOneRetry) {
  SetText(*session_, &HttpSession::proxyServer, "127.0.0.1");
  session_->WriteField(session_->proxyPort, static_cast<std::int32_t>(shared->squid.auth_port()));
  EXPECT_EQ(ReadResource("/x?m=squid-no-account"), kCodeProxyAuth);
  SetText(*session_, &HttpSession::proxyUser, "agent");
  SetText(*session_, &HttpSession::proxyPswd, "wrong");
  EXPECT_EQ(ReadResource("/x?m=squid-wrong-account"), kCodeProxyAuth);
  SetText(*session_, &HttpSession::proxyPswd, "s3cret");
  EXPECT_EQ(ReadResource("/x?body=granted&m=squid-account"), 0);
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "granted");
}

std::string SquidAddress() {
  return "127.0.0.1:" + std::to_string(shared->squid.port());
}

TEST_F(SquidTest, TheSettingsOverrideListSendsMatchingHostsDirect) {
  struct Case {
    const char* host;
    const char* override;
    bool direct;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1;<local>", true},
      {"localhost", "127.0.0.1;<local>", true},
      {"127.0.0.1", "127.0.*", true},
      {"127.0.0.1", "*.example.com; <local>", false},
      {"127.0.0.1", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " with " + c.override);
    std::string values =
        "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"" + SquidAddress() + "\"\r\n";
    // The empty row leaves the value out altogether instead of writing an empty string, so it
    // covers settings without an override list.
    if (*c.override) values += "\"ProxyOverride\"=\"" + std::string(c.override) + "\"\r\n";
    // The file changes between reads of one session, so the rows hold only if a new start takes up
    // the current settings.
    WriteInternetSettings(values);
    EXPECT_EQ(ReadThroughSquid(c.host), !c.direct) << Narrow(GetBuffer(*session_));
  }
}

TEST_F(SquidTest, TheEnvironmentsNoProxySendsMatchingHostsDirect) {
  struct Case {
    const char* variable;
    const char* value;
    const char* host;
    bool direct;
  } cases[] = {
      {"no_proxy", "127.0.0.1", "127.0.0.1", true},
      {"NO_PROXY", "example.com,localhost", "localhost", true},
      {"no_proxy", ".localhost", "localhost", true},
      {"no_proxy", "*", "127.0.0.1", true},
      {"no_proxy", "127.0.0.2,example.com", "127.0.0.1", false},
  };
  ScopedEnv proxy("http_proxy", "http://" + SquidAddress());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value + " for " + c.host);
    // Declared inside the loop so that its scope is one row, while http_proxy above stays set for
    // all of them.
    ScopedEnv noProxy(c.variable, std::string(c.value));
    EXPECT_EQ(ReadThroughSquid(c.host), !c.direct) << Narrow(GetBuffer(*session_));
  }
}

TEST_F(SquidTest, NoProxyDoesNotTouchAProxyThatTheSettingsName) {
  // There is no ProxyOverride here, and no_proxy below matches the host exactly. Squid must still
  // be used, because a proxy from the settings obeys the settings' own list and not the
  // environment's.
  WriteInternetSettings("\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"" + SquidAddress() +
                        "\"\r\n");
  ScopedEnv noProxy("no_proxy", std::string("127.0.0.1"));
  EXPECT_TRUE(ReadThroughSquid("127.0.0.1"));
}

}  // namespace
}  // namespace kestrel::engine
