// GetContentLength, GetHeaders and GetLastResponse against the test server.
#include "engine/inspect.h"

#include <gtest/gtest.h>

#include "engine/lifecycle.h"
#include "engine/send_request.h"
#include "engine_test_support.h"

namespace kestrel::engine {
namespace {

using testing::Narrow;
using testing::SessionFor;
using testing::SetText;
using testing::SharedServer;

class InspectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = SharedServer();
    ASSERT_NE(server_, nullptr);
    session_ = SessionFor(server_->port());
    ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  }
  void TearDown() override { Stop(*session_); }

  std::pair<std::int32_t, std::string> Length(std::string_view resource) {
    SetText(*session_, &HttpSession::resource, resource);
    WideText length(u"unset");
    std::int32_t code = GetContentLength(*session_, &length);
    return {code, Narrow(length)};
  }
  std::pair<std::int32_t, std::string> Headers(std::string_view resource) {
    SetText(*session_, &HttpSession::resource, resource);
    WideText headers(u"unset");
    std::int32_t code = GetHeaders(*session_, &headers);
    return {code, Narrow(headers)};
  }

  kestrel::testing::HttpTestServer* server_ = nullptr;
  std::shared_ptr<HttpSession> session_;
};

TEST_F(InspectTest, ContentLengthAsSentOrMinusOneWithoutIt) {
  EXPECT_EQ(Length("/x?size=1234"), std::make_pair(0, std::string("1234")));
  EXPECT_EQ(Length("/x?size=0"), std::make_pair(0, std::string("0")));
  EXPECT_EQ(Length("/x?size=100&chunked=10"), std::make_pair(0, std::string("-1")));
  // A Content-Length text of 80 bytes or more is not answered either.
  EXPECT_EQ(Length("/x?nolength=1&header=Content-Length:" + std::string(85, '1')).second, "-1");
}

TEST_F(InspectTest, ContentLengthNeedsAStartedSession) {
  Stop(*session_);
  EXPECT_EQ(Length("/x").first, kCodeNotStarted);
}

TEST_F(InspectTest, HeadersComeWholeStatusLineFirstEachEndedByCrLf) {
  auto [code, headers] = Headers("/x?pad=3000&header=X-Mine:%20yes&body=abc");
  ASSERT_EQ(code, 0);
  EXPECT_GT(headers.size(), 3000u);
  EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
  EXPECT_NE(headers.find("\r\nX-Mine: yes\r\n"), std::string::npos);
  EXPECT_NE(headers.find("\r\nContent-Length: 3\r\n"), std::string::npos);
  EXPECT_EQ(headers.substr(headers.size() - 2), "\r\n");
  EXPECT_EQ(headers.find("\r\n\r\n"), std::string::npos);
  // Every line, the last included, ends with CR LF and holds no bare LF.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < headers.size(); ++lines) {
    std::size_t end = headers.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(headers.substr(at, end - at).find('\n'), std::string::npos);
    at = end + 2;
  }
  EXPECT_GT(lines, 40u);
  EXPECT_EQ(Narrow(session_->ReadField(session_->rawHeaders)), headers);
}

TEST_F(InspectTest, HeadersOfAPostUploadTheBody) {
  SetText(*session_, &HttpSession::method, "POST");
  SetText(*session_, &HttpSession::requestData, std::string(5000, 'd'));
  // The echo's length shows that the body went out with the request.
  auto [code, headers] = Headers("/echo");
  ASSERT_EQ(code, 0);
  std::size_t at = headers.find("Content-Length: ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(std::stoul(headers.substr(at + 16)), 5000u);
}

TEST_F(InspectTest, FailedHeadersStopTheSession) {
  EXPECT_EQ(Headers("/x?status=500").first, kCodeRequestFailed);
  EXPECT_FALSE(CurrentConnection(*session_).connection);
  EXPECT_EQ(Headers("/x").first, kCodeNotStarted);
}

TEST_F(InspectTest, LastResponseFollowsEverySend) {
  std::int32_t code = 0;
  WideText text;
  EXPECT_EQ(GetLastResponse(*session_, &code, &text), kCodeNoStatus);
  ASSERT_EQ(Length("/x?status=203").first, 0);
  ASSERT_EQ(GetLastResponse(*session_, &code, &text), 0);
  EXPECT_EQ(code, 203);
  EXPECT_EQ(Narrow(text), "Non-Authoritative Information");
  ASSERT_EQ(Headers("/x?reason=Yes").first, 0);
  ASSERT_EQ(GetLastResponse(*session_, &code, &text), 0);
  EXPECT_EQ(code, 200);
  EXPECT_EQ(Narrow(text), "Yes");
}

TEST_F(InspectTest, ATimedOutHeadFailsWith24AndStopsTheSession) {
  session_->WithFields([&] { session_->receiveTimeout = 300; });
  EXPECT_EQ(Length("/x?delay_ms=3000").first, kCodeTimedOut);
  EXPECT_EQ(session_->lastSendError, inet::kErrorTimeout);
  EXPECT_FALSE(CurrentConnection(*session_).connection);
}

}  // namespace
}  // namespace kestrel::engine
