// HTTPS with a test CA made at test time, and requests through a real proxy
// (tinyproxy), with and without the credentials it asks for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/http/inet.h"
#include "platform/http/tests/fetch.h"
#include "platform/http/tests/servers/test_servers.h"

namespace kestrel::inet {
namespace {

using kestrel::testing::HttpTestServer;
using kestrel::testing::PatternBody;
using kestrel::testing::ScopedEnv;
using kestrel::testing::TestCertificates;
using kestrel::testing::TinyProxy;
using testing::Fetch;
using testing::Fetched;
using testing::FetchPlan;
using testing::HeaderValue;
using testing::ReadAll;

// The servers of this suite, each started the first time a test needs it
// (every test runs in a process of its own) and stopped at the suite's end.
class Servers {
 public:
  // Every failed start writes here, and the getter that failed returns null. The tests therefore
  // call the getter in one statement and stream this text from the ASSERT that follows it.
  std::string error;

  const TestCertificates* GoodCerts() {
    return Certs(good_certs_, {"DNS:localhost", "IP:127.0.0.1"}, 2);
  }
  // For another name, from another CA.
  const TestCertificates* WrongCerts() { return Certs(wrong_certs_, {"DNS:wrong.invalid"}, 2); }
  // The address is one the tests connect to and the CA can be handed to the layer, so the dates
  // are left as the only reason to refuse it.
  const TestCertificates* ExpiredCerts() { return Certs(expired_certs_, {"IP:127.0.0.1"}, -1); }
  // Null certificates leave the options at their defaults, which gives the plain HTTP server.
  HttpTestServer* Plain() { return Server(plain_, nullptr); }
  HttpTestServer* Secure() { return Server(secure_, GoodCerts()); }
  HttpTestServer* WrongName() { return Server(wrong_name_, WrongCerts()); }
  HttpTestServer* Expired() { return Server(expired_, ExpiredCerts()); }
  TinyProxy* OpenProxy() { return Proxy(open_proxy_, {}); }
  TinyProxy* AuthProxy() { return Proxy(auth_proxy_, {"alice", "s3cret"}); }

 private:
  // Fills the slot on first use and returns the same object afterwards. A failed creation leaves
  // the slot empty, so the next caller tries again. The slot keeps ownership, so the returned
  // pointer is good until the suite is torn down.
  const TestCertificates* Certs(std::unique_ptr<TestCertificates>& slot,
                                const std::vector<std::string>& names, int days) {
    if (!slot) {
      auto certs = std::make_unique<TestCertificates>();
      if (!certs->Create(names, &error, days)) return nullptr;
      slot = std::move(certs);
    }
    return slot.get();
  }
  HttpTestServer* Server(std::unique_ptr<HttpTestServer>& slot, const TestCertificates* certs) {
    if (!slot) {
      HttpTestServer::Options options;
      if (certs) options = {certs->cert_file(), certs->key_file()};
      auto server = std::make_unique<HttpTestServer>();
      if (!server->Start(options, &error)) return nullptr;
      slot = std::move(server);
    }
    return slot.get();
  }
  TinyProxy* Proxy(std::unique_ptr<TinyProxy>& slot, const TinyProxy::Options& options) {
    if (!slot) {
      auto proxy = std::make_unique<TinyProxy>();
      if (!proxy->Start(options, &error)) return nullptr;
      slot = std::move(proxy);
    }
    return slot.get();
  }

  // Members are destroyed in reverse order of declaration: the proxies first, then the servers,
  // and last the certificates whose files those servers were given.
  std::unique_ptr<TestCertificates> good_certs_, wrong_certs_, expired_certs_;
  std::unique_ptr<HttpTestServer> plain_, secure_, wrong_name_, expired_;
  std::unique_ptr<TinyProxy> open_proxy_, auth_proxy_;
};

// gtest builds a new fixture object for each test, so what the tests share has to sit behind a
// static pointer.
class TlsProxyTest : public ::testing::Test {
 protected:
  // Starts nothing: the slots are empty until a test calls a getter.
  static void SetUpTestSuite() { servers_ = new Servers; }
  static void TearDownTestSuite() {
    delete servers_;
    servers_ = nullptr;
  }

  static FetchPlan Secure(std::uint16_t port, std::string object) {
    FetchPlan plan;
    plan.port = port;
    plan.object = std::move(object);
    plan.flags = kHttpsRequestFlags;
    return plan;
  }
  // Carries no proxy credentials, so a test using the proxy that wants them begins with a refusal.
  static InternetOptions Proxy(const TinyProxy& proxy) {
    InternetOptions options;
    options.access = AccessMode::kNamedProxy;
    options.proxy = proxy.Address();
    return options;
  }

  static Servers* servers_;
};

Servers* TlsProxyTest::servers_ = nullptr;

TEST_F(TlsProxyTest, ServerOfTheAddedCaIsTrusted) {
  auto* good_certs = servers_->GoodCerts();
  ASSERT_NE(good_certs, nullptr) << servers_->error;
  auto* secure = servers_->Secure();
  ASSERT_NE(secure, nullptr) << servers_->error;
  // Has to be set before the fetch: this variable is what makes the test CA known to the layer.
  ScopedEnv ca(kCaFileVariable, good_certs->ca_file());
  FetchPlan plan = Secure(secure->port(), "/x?size=70000");
  // 70000 bytes in reads of 5000 take at least 14 reads. When libcurl delivers more than the room
  // left in a read, Transfer keeps the rest for the next one, so a byte lost or repeated at such a
  // seam would show in the comparison with the pattern.
  plan.piece = 5000;
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.body, PatternBody(70000));
  for (std::size_t piece : got.pieces) EXPECT_LE(piece, 5000u);
}

TEST_F(TlsProxyTest, ServerOfAnUnknownCaIsRejected) {
  auto* secure = servers_->Secure();
  ASSERT_NE(secure, nullptr) << servers_->error;
  // Without a value for the variable the test CA stays unknown, even if the environment of the
  // test run names one.
  ScopedEnv ca(kCaFileVariable, std::nullopt);
  Fetched got = Fetch(Secure(secure->port(), "/x"));
  EXPECT_EQ(got.send, kErrorInvalidCa) << got.detail;
}

// What the code in between writes to stderr.
class StderrCapture {
 public:
  // Works on descriptor 2 and not on the stderr stream alone, so output of libraries that write to
  // the descriptor is caught too. The flush comes first, or text buffered earlier would end up in
  // the capture.
  StderrCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    // Without a temporary file stderr is left as it was and Text() returns an empty string.
    if (file_ != nullptr) ::dup2(::fileno(file_), 2);
  }
  // Gives stderr back when a test leaves its scope without having called Text().
  ~StderrCapture() { Restore(); }
  // Two copies would hold the same saved descriptor and each would close it.
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture as well as returning it: what is written afterwards goes to the real stderr.
  std::string Text() {
    Restore();
    std::string text;
    if (file_ == nullptr) return text;
    // Descriptor 2 was a duplicate of the file's own and shared its offset, which now stands
    // behind the text written. Reading without the rewind would find nothing.
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
      text.append(buffer, got);
    }
    return text;
  }

 private:
  // Runs from both Text() and the destructor. A negative saved_ marks the work as done, so the
  // second call does nothing.
  void Restore() {
    if (saved_ < 0) return;
    // Must happen while descriptor 2 still leads to the file, or buffered text would miss the
    // capture and go to the real stderr.
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_ = -1;
};

TEST_F(TlsProxyTest, AnUnreadableCaFileIsReportedOnceAndLeftOut) {
  auto* secure = servers_->Secure();
  ASSERT_NE(secure, nullptr) << servers_->error;
  const std::string missing = "/nonexistent/kestrel-test-ca.pem";
  ScopedEnv ca(kCaFileVariable, missing);
  // Starts before the first fetch, as the report may come from any point within it.
  StderrCapture capture;
  // The system's authorities still apply: the handshake happens and the
  // test server's certificate is refused as one of an unknown authority,
  // rather than every request failing on the missing file.
  Fetched first = Fetch(Secure(secure->port(), "/x"));
  Fetched second = Fetch(Secure(secure->port(), "/x"));
  // Taken before the checks, so their own failure messages are not swallowed by the capture.
  const std::string text = capture.Text();
  for (const Fetched* got : {&first, &second}) {
    EXPECT_EQ(got->send, kErrorInvalidCa) << got->detail;
    // The wording is libcurl's for a certificate it refused. It tells a completed look at the
    // certificate from a failure to load the CA file.
    EXPECT_NE(got->detail.find("certificate problem"), std::string::npos) << got->detail;
  }
  std::size_t at = text.find(missing);
  EXPECT_NE(at, std::string::npos) << text;
  // Searches on from one character past the first hit. If there was no hit, npos + 1 wraps to 0
  // and the whole text is searched again without result, so only the check above fails.
  EXPECT_EQ(text.find(missing, at + 1), std::string::npos) << "reported twice: " << text;
}

TEST_F(TlsProxyTest, CertificateForAnotherNameIsRejected) {
  auto* wrong_certs = servers_->WrongCerts();
  ASSERT_NE(wrong_certs, nullptr) << servers_->error;
  auto* wrong_name = servers_->WrongName();
  ASSERT_NE(wrong_name, nullptr) << servers_->error;
  // The issuing CA is made known on purpose. Otherwise the certificate would be refused for its
  // authority, and the name check would not be what is tested.
  ScopedEnv ca(kCaFileVariable, wrong_certs->ca_file());
  Fetched got = Fetch(Secure(wrong_name->port(), "/x"));
  EXPECT_EQ(got.send, kErrorSecCertCnInvalid) << got.detail;
}

TEST_F(TlsProxyTest, ExpiredCertificateIsRejected) {
  auto* expired_certs = servers_->ExpiredCerts();
  ASSERT_NE(expired_certs, nullptr) << servers_->error;
  auto* expired = servers_->Expired();
  ASSERT_NE(expired, nullptr) << servers_->error;
  // With the CA known and the address matching, the refusal can only come from the dates.
  ScopedEnv ca(kCaFileVariable, expired_certs->ca_file());
  Fetched got = Fetch(Secure(expired->port(), "/x"));
  EXPECT_EQ(got.send, kErrorSecCertDateInvalid) << got.detail;
}

// No CA is set up because no certificate is ever presented: the server does not speak TLS, and the
// handshake breaks off before that.
TEST_F(TlsProxyTest, PlainServerAskedForHttpsFailsTheHandshake) {
  auto* plain = servers_->Plain();
  ASSERT_NE(plain, nullptr) << servers_->error;
  Fetched got = Fetch(Secure(plain->port(), "/x"));
  EXPECT_EQ(got.send, kErrorSecurityChannelError) << got.detail;
}

// Uses the handles directly so that both requests go out under one connection handle, which is
// what lets the second find the first one's TLS connection.
TEST_F(TlsProxyTest, KeptAliveTlsConnectionIsReused) {
  auto* good_certs = servers_->GoodCerts();
  ASSERT_NE(good_certs, nullptr) << servers_->error;
  auto* secure = servers_->Secure();
  ASSERT_NE(secure, nullptr) << servers_->error;
  ScopedEnv ca(kCaFileVariable, good_certs->ca_file());
  InternetHandle internet;
  ASSERT_EQ(OpenInternet({}, &internet), kOk);
  ConnectionHandle connection;
  ASSERT_EQ(Connect(*internet, "127.0.0.1", secure->port(), Service::kHttp, "", "", &connection),
            kOk);
  std::string ids[2];
  for (std::string& id : ids) {
    RequestHandle request;
    ASSERT_EQ(
        OpenRequest(*connection, "GET", "/x?size=10", "", "", {}, kHttpsRequestFlags, &request),
        kOk);
    ASSERT_EQ(SendRequest(*request, "", ""), kOk) << ErrorDetail(*request);
    // The test server's mark for the connection a request came in on; equal marks mean the same
    // connection.
    QueryHeader(*request, "X-Connection", &id);
    std::string body;
    // The body has to be read to its end. libcurl closes the connection of an unfinished HTTP/1.1
    // response, and the second request would then need a new one.
    EXPECT_EQ(ReadAll(*request, 100, &body), kOk);
  }
  EXPECT_EQ(ids[0], ids[1]);
}

TEST_F(TlsProxyTest, RedirectFromHttpsToHttpNeedsTheHttpsSet) {
  auto* good_certs = servers_->GoodCerts();
  ASSERT_NE(good_certs, nullptr) << servers_->error;
  auto* secure = servers_->Secure();
  ASSERT_NE(secure, nullptr) << servers_->error;
  auto* plain = servers_->Plain();
  ASSERT_NE(plain, nullptr) << servers_->error;
  ScopedEnv ca(kCaFileVariable, good_certs->ca_file());
  // An absolute http URL, so following it changes scheme, port and server at once.
  std::string object = "/x?status=302&body=moved&location=" + plain->Url("/echo");
  Fetched followed = Fetch(Secure(secure->port(), object));
  ASSERT_EQ(followed.send, kOk) << followed.detail;
  EXPECT_EQ(followed.status, 200u);
  // rfind with position 0 only matches at the start. The echoed request line shows that the plain
  // server got a GET for the redirect's target.
  EXPECT_EQ(followed.body.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << followed.body;

  FetchPlan strict = Secure(secure->port(), object);
  // Asks for TLS like kHttpsRequestFlags, but without the permission to fall back to http that the
  // set includes.
  strict.flags = kHttpRequestFlags | kFlagSecure;
  Fetched refused = Fetch(strict);
  EXPECT_EQ(refused.send, kErrorHttpsToHttpOnRedir) << refused.detail;
  // The send fails, yet the redirect's own response stays readable.
  EXPECT_EQ(refused.status, 302u);
}

TEST_F(TlsProxyTest, PlainRequestThroughANamedProxy) {
  auto* plain = servers_->Plain();
  ASSERT_NE(plain, nullptr) << servers_->error;
  auto* open_proxy = servers_->OpenProxy();
  ASSERT_NE(open_proxy, nullptr) << servers_->error;
  FetchPlan plan;
  plan.internet = Proxy(*open_proxy);
  plan.port = plain->port();
  plan.object = "/echo/through";
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail << open_proxy->Log();
  EXPECT_EQ(got.status, 200u);
  // The origin sees a bare path although the layer sends the proxy an absolute URL. The minor
  // version is left open, since the proxy writes its own request line.
  EXPECT_EQ(got.body.rfind("GET /echo/through HTTP/1.", 0), 0u) << got.body;
}

TEST_F(TlsProxyTest, PlainHttpProxyGetsTheAbsoluteUrlVerbatim) {
  auto* plain = servers_->Plain();
  ASSERT_NE(plain, nullptr) << servers_->error;
  // The test server stands in for the proxy and shows what it received.
  FetchPlan plan;
  plan.internet.access = AccessMode::kNamedProxy;
  plan.internet.proxy = "127.0.0.1:" + std::to_string(plain->port());
  // A name that cannot be resolved: the send succeeds only if the layer leaves the lookup to the
  // proxy.
  plan.host = "origin.invalid";
  plan.port = 81;
  // The space must arrive as it is. Escaping it would change the request line compared below.
  plan.object = "/echo/a b";
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  EXPECT_EQ(got.body.substr(0, got.body.find("\r\n")),
            "GET http://origin.invalid:81/echo/a b HTTP/1.1");
  // Host names the origin and its port, not the proxy the bytes were sent to.
  EXPECT_NE(got.body.find("\r\nHost: origin.invalid:81\r\n"), std::string::npos) << got.body;
}

TEST_F(TlsProxyTest, HttpsThroughAProxyTunnel) {
  auto* good_certs = servers_->GoodCerts();
  ASSERT_NE(good_certs, nullptr) << servers_->error;
  auto* secure = servers_->Secure();
  ASSERT_NE(secure, nullptr) << servers_->error;
  auto* open_proxy = servers_->OpenProxy();
  ASSERT_NE(open_proxy, nullptr) << servers_->error;
  ScopedEnv ca(kCaFileVariable, good_certs->ca_file());
  // The unusual reason phrase tells the origin's status line from the proxy's answer to CONNECT,
  // which is also a 200. Transfer::OnHeader drops that first block because the transfer is not yet
  // connected when it arrives.
  FetchPlan plan = Secure(secure->port(), "/x?size=3000&reason=Tunnelled");
  plan.internet = Proxy(*open_proxy);
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail << open_proxy->Log();
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.reason, "Tunnelled");
  EXPECT_EQ(got.raw_headers.rfind("HTTP/1.1 200 Tunnelled\r\n", 0), 0u) << got.raw_headers;
  EXPECT_EQ(got.body, PatternBody(3000));
}

// A 407 is a response; credentials set on the request are used by the next send.
void ExpectProxyCredentialRetry(const InternetOptions& options, std::uint16_t port,
                                std::uint32_t flags) {
  // One request handle is sent four times, and options set between sends stay in force. The
  // ASSERTs only leave this function, not the calling test, so callers should do nothing after it
  // that relies on success.
  InternetHandle internet;
  ASSERT_EQ(OpenInternet(options, &internet), kOk);
  ConnectionHandle connection;
  ASSERT_EQ(Connect(*internet, "127.0.0.1", port, Service::kHttp, "", "", &connection), kOk);
  RequestHandle request;
  ASSERT_EQ(OpenRequest(*connection, "GET", "/x?body=inside", "", "", {}, flags, &request), kOk);
  SetTimeouts(*request, {5000, 5000, 5000});

  // Succeeds despite the refusal, because a full header block arrived. For a tunnel it is the
  // answer to CONNECT, which Transfer passes on as the request's own response.
  ASSERT_EQ(SendRequest(*request, "", ""), kOk) << ErrorDetail(*request);
  std::uint32_t status = 0;
  std::string reason, headers, body;
  QueryStatusCode(*request, &status);
  QueryInfo(*request, Info::kStatusText, &reason);
  QueryInfo(*request, Info::kRawHeadersCrlf, &headers);
  EXPECT_EQ(status, 407u);
  EXPECT_EQ(reason, "Proxy Authentication Required");
  EXPECT_NE(HeaderValue(headers, "Proxy-Authenticate"), "") << headers;

  // Empty credentials are no credentials: asked again.
  SetOption(*request, Option::kProxyUsername, "");
  SetOption(*request, Option::kProxyPassword, "");
  ASSERT_EQ(SendRequest(*request, "", ""), kOk) << ErrorDetail(*request);
  QueryStatusCode(*request, &status);
  EXPECT_EQ(status, 407u);

  // tinyproxy answers wrong credentials with 401, not 407.
  SetOption(*request, Option::kProxyUsername, "alice");
  SetOption(*request, Option::kProxyPassword, "wrong");
  ASSERT_EQ(SendRequest(*request, "", ""), kOk) << ErrorDetail(*request);
  QueryStatusCode(*request, &status);
  EXPECT_EQ(status, 401u);

  // The user name is still "alice" from the step before; only the password changes.
  SetOption(*request, Option::kProxyPassword, "s3cret");
  ASSERT_EQ(SendRequest(*request, "", ""), kOk) << ErrorDetail(*request);
  QueryStatusCode(*request, &status);
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(ReadAll(*request, 100, &body), kOk);
  EXPECT_EQ(body, "inside");
}

TEST_F(TlsProxyTest, AReusedTunnelsFirstStatusLineIsTheOrigins) {
  auto* good_certs = servers_->GoodCerts();
  ASSERT_NE(good_certs, nullptr) << servers_->error;
  auto* secure = servers_->Secure();
  ASSERT_NE(secure, nullptr) << servers_->error;
  auto* open_proxy = servers_->OpenProxy();
  ASSERT_NE(open_proxy, nullptr) << servers_->error;
  ScopedEnv ca(kCaFileVariable, good_certs->ca_file());
  InternetHandle internet;
  ASSERT_EQ(OpenInternet(Proxy(*open_proxy), &internet), kOk);
  ConnectionHandle connection;
  ASSERT_EQ(Connect(*internet, "127.0.0.1", secure->port(), Service::kHttp, "", "", &connection),
            kOk);
  // Sends one request and reads its body to the end, which keeps the tunnel reusable. It checks
  // with EXPECT, as ASSERT cannot return from a lambda that has a result.
  auto send = [&](const std::string& object, std::string* body, std::string* connection_number) {
    RequestHandle request;
    EXPECT_EQ(OpenRequest(*connection, "GET", object, "", "", {}, kHttpsRequestFlags, &request),
              kOk);
    if (!request) return kErrorInternal;
    SetTimeouts(*request, {5000, 5000, 3000});
    Status status = SendRequest(*request, "", "");
    if (status != kOk) return status;
    std::uint32_t code = 0;
    QueryStatusCode(*request, &code);
    EXPECT_EQ(code, 200u) << object;
    QueryHeader(*request, "X-Connection", connection_number);
    return ReadAll(*request, 4096, body);
  };
  std::string first, second, after, number1, number2, number3;
  ASSERT_EQ(send("/x?body=first", &first, &number1), kOk);
  // No CONNECT is sent on a reused tunnel, so the first 200 is the origin's. Were it dropped as
  // the proxy's answer, no response would become ready and the send would time out.
  ASSERT_EQ(send("/x?body=second", &second, &number2), kOk) << open_proxy->Log();
  EXPECT_EQ(second, "second");
  EXPECT_EQ(number1, number2) << "the second request did not reuse the tunnel";
  // A same-host redirect goes over the tunnel its first leg used.
  ASSERT_EQ(send("/r?status=302&location=%2Fx%3Fbody%3Dafter", &after, &number3), kOk);
  // The escaped location decodes to /x?body=after.
  EXPECT_EQ(after, "after");
  EXPECT_EQ(number3, number1);
}

TEST_F(TlsProxyTest, ProxyAskingForCredentialsOnPlainHttp) {
  auto* plain = servers_->Plain();
  ASSERT_NE(plain, nullptr) << servers_->error;
  auto* auth_proxy = servers_->AuthProxy();
  ASSERT_NE(auth_proxy, nullptr) << servers_->error;
  ExpectProxyCredentialRetry(Proxy(*auth_proxy), plain->port(), kHttpRequestFlags);
}

// The refusals answer CONNECT, before any TLS with the origin. The CA matters only for the last
// send, which gets through.
TEST_F(TlsProxyTest, ProxyAskingForCredentialsOnATunnel) {
  auto* good_certs = servers_->GoodCerts();
  ASSERT_NE(good_certs, nullptr) << servers_->error;
  auto* secure = servers_->Secure();
  ASSERT_NE(secure, nullptr) << servers_->error;
  auto* auth_proxy = servers_->AuthProxy();
  ASSERT_NE(auth_proxy, nullptr) << servers_->error;
  ScopedEnv ca(kCaFileVariable, good_certs->ca_file());
  ExpectProxyCredentialRetry(Proxy(*auth_proxy), secure->port(), kHttpsRequestFlags);
}

TEST_F(TlsProxyTest, DirectAccessIgnoresTheProxyEnvironment) {
  auto* plain = servers_->Plain();
  ASSERT_NE(plain, nullptr) << servers_->error;
  // Nothing listens there, so a request that took up one of the variables would fail to connect.
  std::string dead = "http://127.0.0.1:" + std::to_string(kestrel::testing::UnusedPort());
  ScopedEnv lower("http_proxy", dead), upper("HTTP_PROXY", dead), all("ALL_PROXY", dead);
  FetchPlan plan;
  plan.port = plain->port();
  plan.object = "/x?body=direct";
  for (AccessMode mode : {AccessMode::kDirect, AccessMode::kPreconfig}) {
    plan.internet.access = mode;  // a preconfigured session without proxy text is direct
    Fetched got = Fetch(plan);
    ASSERT_EQ(got.send, kOk) << got.detail;
    EXPECT_EQ(got.body, "direct");
  }
}

TEST_F(TlsProxyTest, BypassedHostsGoDirect) {
  auto* plain = servers_->Plain();
  ASSERT_NE(plain, nullptr) << servers_->error;
  FetchPlan plan;
  plan.internet.access = AccessMode::kNamedProxy;
  plan.internet.proxy = "127.0.0.1:" + std::to_string(kestrel::testing::UnusedPort());
  plan.port = plain->port();
  plan.object = "/x?body=bypassed";
  Fetched through_dead_proxy = Fetch(plan);
  // Shows that the dead proxy is really used. Without this the success below would prove nothing
  // about the bypass list.
  EXPECT_EQ(through_dead_proxy.send, kErrorCannotConnect) << through_dead_proxy.detail;
  // Entries are separated by semicolons and may hold a wildcard: 127.0.0.* covers 127.0.0.1.
  plan.internet.proxy_bypass = "localhost;127.0.0.*";
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  EXPECT_EQ(got.body, "bypassed");
}

}  // namespace
}  // namespace kestrel::inet
