// Start and Stop against the real test server: states, codes, the port that
// follows the protocol, direct mode, and what Start clears.
#include "engine/lifecycle.h"

#include <gtest/gtest.h>

#include "engine/inspect.h"
#include "engine/send_request.h"
#include "engine/transfer.h"
#include "engine_test_support.h"

namespace kestrel::engine {
namespace {

using testing::SessionFor;
using testing::SetText;
using testing::SharedServer;

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = SharedServer();
    ASSERT_NE(server_, nullptr);
    session_ = SessionFor(server_->port());
  }
  void TearDown() override {
    if (session_) Stop(*session_);
  }

  bool Started() {
    std::lock_guard<std::mutex> lock(session_->handleGuard.mutex);
    return session_->internetHandle != nullptr;
  }
  std::int32_t Head(std::string_view resource) {
    SetText(*session_, &HttpSession::resource, resource);
    WideText length;
    return GetContentLength(*session_, &length);
  }

  kestrel::testing::HttpTestServer* server_ = nullptr;
  std::shared_ptr<HttpSession> session_;
};

TEST_F(LifecycleTest, StartTwiceFailsWith21AndTheFirstSessionKeepsWorking) {
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  EXPECT_EQ(Start(*session_, WideText(u"direct")), kCodeAlreadyStarted);
  EXPECT_EQ(Head("/x?size=3"), 0);
  Stop(*session_);
  EXPECT_FALSE(Started());
  EXPECT_EQ(Start(*session_, WideText(u"direct")), 0);
}

TEST_F(LifecycleTest, StopWithoutStartOnlyClearsReadCompleted) {
  session_->readCompleted = true;
  Stop(*session_);
  EXPECT_FALSE(session_->readCompleted);
  EXPECT_FALSE(Started());
  EXPECT_EQ(Head("/x"), kCodeNotStarted);
}

TEST_F(LifecycleTest, UnknownProtocolFailsWith12LeavesThePortAndTheNextStartWorks) {
  SetText(*session_, &HttpSession::protocol, "FTP");
  session_->WithFields([&] {
    session_->portIsDefault = true;
    session_->port = 8080;
  });
  EXPECT_EQ(Start(*session_, WideText(u"direct")), kCodeBadProtocol);
  EXPECT_FALSE(Started());
  EXPECT_EQ(session_->ReadField(session_->port), 8080);
  SetText(*session_, &HttpSession::protocol, "HTTP");
  EXPECT_EQ(Start(*session_, WideText(u"direct")), 0);
  EXPECT_EQ(session_->ReadField(session_->port), 80);
}

TEST_F(LifecycleTest, DefaultPortFollowsTheProtocolAndFlagsFollowIt) {
  session_->WithFields([&] { session_->portIsDefault = true; });
  SetText(*session_, &HttpSession::protocol, "HTTPS");
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  EXPECT_EQ(session_->ReadField(session_->port), 443);
  EXPECT_EQ(CurrentConnection(*session_).requestFlags, inet::kHttpsRequestFlags);
  Stop(*session_);
  SetText(*session_, &HttpSession::protocol, "HTTP");
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  EXPECT_EQ(session_->ReadField(session_->port), 80);
  EXPECT_EQ(CurrentConnection(*session_).requestFlags, inet::kHttpRequestFlags);
}

TEST_F(LifecycleTest, ExplicitPortIsKeptWithHttps) {
  session_->WithFields([&] { session_->port = 8080; });
  SetText(*session_, &HttpSession::protocol, "HTTPS");
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  EXPECT_EQ(session_->ReadField(session_->port), 8080);
}

TEST_F(LifecycleTest, UnusableNamedProxyFailsWith4) {
  // Only HTTP proxies can be used.
  SetText(*session_, &HttpSession::proxyServer, "socks://127.0.0.1");
  EXPECT_EQ(Start(*session_, WideText()), kCodeNoInternet);
  EXPECT_FALSE(Started());
}

TEST_F(LifecycleTest, UnusableHostFailsWith5) {
  SetText(*session_, &HttpSession::host, "");
  EXPECT_EQ(Start(*session_, WideText(u"direct")), kCodeNoConnection);
  EXPECT_FALSE(Started());
}

TEST_F(LifecycleTest, DirectInAnyCaseIgnoresTheProxyButNotWithABlank) {
  // A named proxy that refuses every connection.
  SetText(*session_, &HttpSession::proxyServer, "127.0.0.1");
  session_->WithFields([&] { session_->proxyPort = kestrel::testing::UnusedPort(); });
  ASSERT_EQ(Start(*session_, WideText(u"DiReCt")), 0);
  EXPECT_EQ(Head("/x"), 0);
  Stop(*session_);
  ASSERT_EQ(Start(*session_, WideText(u"direct ")), 0);
  EXPECT_EQ(Head("/x"), kCodeRequestFailed);
}

TEST_F(LifecycleTest, StartClearsTheResultsAndStopKeepsThem) {
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  SetText(*session_, &HttpSession::resource, "/x?body=kept");
  testing::ProgressLog log;
  ASSERT_EQ(Read(*session_, log.Callbacks()), 0);
  std::int32_t code = 0;
  WideText text;
  ASSERT_EQ(GetLastResponse(*session_, &code, &text), 0);
  EXPECT_EQ(code, 200);
  EXPECT_EQ(testing::Narrow(text), "OK");
  WideText headers;
  ASSERT_EQ(GetHeaders(*session_, &headers), 0);

  Stop(*session_);
  EXPECT_EQ(testing::Narrow(GetBuffer(*session_)), "kept");
  EXPECT_FALSE(session_->ReadField(session_->rawHeaders).IsEmpty());
  EXPECT_EQ(GetLastResponse(*session_, &code, &text), 0);

  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  EXPECT_TRUE(GetBuffer(*session_).IsEmpty());
  EXPECT_TRUE(session_->ReadField(session_->rawHeaders).IsEmpty());
  EXPECT_EQ(GetLastResponse(*session_, &code, &text), kCodeNoStatus);
  // The configuration survives.
  EXPECT_EQ(testing::Narrow(session_->ReadField(session_->resource)), "/x?body=kept");
}

}  // namespace
}  // namespace kestrel::engine
