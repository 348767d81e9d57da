// Requests as the server receives them (the echo resource answers the raw
// request byte for byte): plain and multipart bodies, text-field decoding,
// the URL-encoding check, Basic authorization, object names; and the outcome
// rules for redirects, errors and the recorded status.
#include "engine/send_request.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/inspect.h"
#include "engine/lifecycle.h"
#include "engine/transfer.h"
#include "engine_test_support.h"

namespace kestrel::engine {
namespace {

using testing::Narrow;
using testing::SessionFor;
using testing::SetText;
using testing::SharedServer;
using testing::TempDir;
using testing::Wide;

struct Echo {
  std::int32_t code = -1;
  std::string head;  // request line and header lines, each with CR LF, then CR LF
  std::string body;

  bool HasHeaderLine(std::string_view line) const {
    return head.find("\r\n" + std::string(line) + "\r\n") != std::string::npos;
  }
  std::string RequestLine() const { return head.substr(0, head.find("\r\n")); }
};

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = SharedServer();
    ASSERT_NE(server_, nullptr);
    session_ = SessionFor(server_->port());
    SetText(*session_, &HttpSession::resource, "/echo");
  }
  void TearDown() override { Stop(*session_); }

  // Runs one Read of the configured request into a local file and splits
  // what the server echoed.
  Echo Exchange() {
    Echo echo;
    SetText(*session_, &HttpSession::local, dir_.File("echo.bin"));
    EXPECT_EQ(Start(*session_, WideText(u"direct")), 0);
    testing::ProgressLog log;
    echo.code = Read(*session_, log.Callbacks());
    Stop(*session_);
    std::string raw = testing::ReadWholeFile(dir_.File("echo.bin"));
    std::size_t split = raw.find("\r\n\r\n");
    if (split == std::string::npos) return echo;
    echo.head = raw.substr(0, split + 4);
    echo.body = raw.substr(split + 4);
    return echo;
  }

  std::string File(std::string_view name, std::string_view bytes) {
    std::string path = dir_.File(name);
    testing::WriteWholeFile(path, bytes);
    return path;
  }

  kestrel::testing::HttpTestServer* server_ = nullptr;
  std::shared_ptr<HttpSession> session_;
  TempDir dir_;
};

std::string BoundaryOf(const Echo& echo) {
  std::smatch m;
  std::regex re(
      "\r\nContent-Type: multipart/form-data; boundary=(-{10}boundary-{10}[0-9a-f]{16})\r\n");
  return std::regex_search(echo.head, m, re) ? m[1].str() : std::string();
}

TEST_F(RequestTest, PlainPostSendsTheRequestDataAsItIsWithoutAContentType) {
  SetText(*session_, &HttpSession::method, "POST");
  SetText(*session_, &HttpSession::requestData, "a=1&b=2");
  Echo echo = Exchange();
  ASSERT_EQ(echo.code, 0);
  EXPECT_EQ(echo.RequestLine(), "POST /echo HTTP/1.1");
  EXPECT_EQ(echo.body, "a=1&b=2");
  EXPECT_TRUE(echo.HasHeaderLine("Content-Length: 7")) << echo.head;
  EXPECT_EQ(echo.head.find("Content-Type"), std::string::npos) << echo.head;
}

TEST_F(RequestTest, MultipartBodyByteForByte) {
  const std::string text = File("a.txt", "hello\n");
  const std::string binary = File("b.dat", std::string("\0\1\2\3\xff", 5));
  SetText(*session_, &HttpSession::method, "POST");
  SetText(*session_, &HttpSession::requestData, "x=%C3%A9&flag&&n=a+b");
  SetText(*session_, &HttpSession::headers,
          "X-Extra: 1\r\n  content-type: application/x-www-form-urlencoded  \r\n"
          "Content-Disposition: dropped\n");
  SetText(*session_, &HttpSession::inputFileNames, "up\nbin");
  SetText(*session_, &HttpSession::inputFilePaths, text + "\n" + binary);
  Echo echo = Exchange();
  ASSERT_EQ(echo.code, 0);
  const std::string b = BoundaryOf(echo);
  ASSERT_FALSE(b.empty()) << echo.head;
  EXPECT_TRUE(echo.HasHeaderLine("X-Extra: 1"));
  EXPECT_EQ(echo.head.find("urlencoded"), std::string::npos);
  EXPECT_EQ(echo.head.find("Disposition"), std::string::npos);

  const std::string textHead = "Content-Type: text/plain; charset=utf-8\r\n\r\n";
  const std::string expected =
      "--" + b + "\r\nContent-Disposition: form-data; name=\"x\"\r\n" + textHead +
      "\xC3\xA9\r\n"
      "--" +
      b + "\r\nContent-Disposition: form-data; name=\"flag\"\r\n" + textHead +
      "\r\n"
      "--" +
      b + "\r\nContent-Disposition: form-data; name=\"\"\r\n" + textHead +
      "\r\n"
      "--" +
      b + "\r\nContent-Disposition: form-data; name=\"n\"\r\n" + textHead +
      "a b\r\n"
      "--" +
      b + "\r\nContent-disposition: form-data; name=\"up\"; filename=\"" + text +
      "\"\r\nContent-type: text/plain\r\n\r\nhello\n\r\n"
      "--" +
      b + "\r\nContent-disposition: form-data; name=\"bin\"; filename=\"" + binary +
      "\"\r\nContent-type: application/octet-stream\r\n\r\n" + std::string("\0\1\2\3\xff", 5) +
      "\r\n"
      "--" +
      b + "--\r\n";
  EXPECT_EQ(echo.body, expected);
  EXPECT_TRUE(echo.HasHeaderLine("Content-Length: " + std::to_string(expected.size())));
}

TEST_F(RequestTest, FileFieldsShareANameAndMissingOrEmptyFilesFollowTheRules) {
  const std::string one = File("one.txt", "1");
  const std::string empty = File("empty.txt", "");
  SetText(*session_, &HttpSession::method, "POST");
  SetText(*session_, &HttpSession::inputFileNames, "f");
  SetText(*session_, &HttpSession::inputFilePaths,
          one + "\r\n" + dir_.File("missing.txt") + "\r\n" + empty);
  Echo echo = Exchange();
  ASSERT_EQ(echo.code, 0);
  const std::string b = BoundaryOf(echo);
  ASSERT_FALSE(b.empty()) << echo.head;
  // CR LF splits into two pieces, so the empty piece between is a path too
  // (missing, skipped); every existing file carries the one name.
  EXPECT_EQ(echo.body, "--" + b + "\r\nContent-disposition: form-data; name=\"f\"; filename=\"" +
                           one + "\"\r\nContent-type: text/plain\r\n\r\n1\r\n" + "--" + b +
                           "\r\nContent-disposition: form-data; name=\"f\"; filename=\"" + empty +
                           "\"\r\nContent-type: text/plain\r\n\r\n\r\n" + "--" + b + "--\r\n");
}

TEST_F(RequestTest, OnlyMissingFilesMakeAPlainRequest) {
  SetText(*session_, &HttpSession::method, "POST");
  SetText(*session_, &HttpSession::requestData, "a=1");
  SetText(*session_, &HttpSession::inputFileNames, "f");
  SetText(*session_, &HttpSession::inputFilePaths, dir_.File("nope") + "\n" + dir_.File("nix"));
  Echo echo = Exchange();
  ASSERT_EQ(echo.code, 0);
  EXPECT_EQ(echo.body, "a=1");
}

TEST_F(RequestTest, FilesWithRequestDataNeedAUrlEncodedContentType) {
  SetText(*session_, &HttpSession::method, "POST");
  SetText(*session_, &HttpSession::requestData, "x=%C3%A9");
  SetText(*session_, &HttpSession::inputFileNames, "f");
  SetText(*session_, &HttpSession::inputFilePaths, File("f.txt", "f"));
  SetText(*session_, &HttpSession::headers, "Content-Type: text/plain\r\n");
  EXPECT_EQ(Exchange().code, kCodeNotUrlEncoded);
  SetText(*session_, &HttpSession::headers, "");
  EXPECT_EQ(Exchange().code, kCodeNotUrlEncoded);
  // Without request data the check does not apply.
  SetText(*session_, &HttpSession::requestData, "");
  EXPECT_EQ(Exchange().code, 0);
}

TEST_F(RequestTest, BasicAuthorizationIsSentUnlessTheHeadersCarryOne) {
  SetText(*session_, &HttpSession::authUser, "Aladdin");
  SetText(*session_, &HttpSession::authPswd, "open sesame");
  Echo echo = Exchange();
  ASSERT_EQ(echo.code, 0);
  EXPECT_TRUE(echo.HasHeaderLine("Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==")) << echo.head;

  SetText(*session_, &HttpSession::headers, "X-Proxy-AUTHORIZATION: token\r\n");
  echo = Exchange();
  ASSERT_EQ(echo.code, 0);
  EXPECT_TRUE(echo.HasHeaderLine("X-Proxy-AUTHORIZATION: token")) << echo.head;
  EXPECT_EQ(echo.head.find("Basic"), std::string::npos) << echo.head;

  SetText(*session_, &HttpSession::headers, "");
  SetText(*session_, &HttpSession::authUser, "");
  SetText(*session_, &HttpSession::authPswd, "");
  echo = Exchange();
  EXPECT_EQ(echo.head.find("Authorization"), std::string::npos) << echo.head;
}

TEST_F(RequestTest, NoConfiguredTextCanSplitTheRequest) {
  const std::string evil = "A\r\nX-Injected: 1";
  const std::string evilName = "n\r\nX-Injected: 1\"";
  SetText(*session_, &HttpSession::userAgent, evil);
  SetText(*session_, &HttpSession::authUser, evil);
  SetText(*session_, &HttpSession::authPswd, evil);
  SetText(*session_, &HttpSession::proxyUser, evil);
  SetText(*session_, &HttpSession::proxyPswd, evil);
  SetText(*session_, &HttpSession::method, "POST");
  SetText(*session_, &HttpSession::headers, "Content-Type: application/x-www-form-urlencoded\r\n");
  SetText(*session_, &HttpSession::requestData, evilName + "=v");
  SetText(*session_, &HttpSession::inputFileNames, "f\"\r\nX-Injected: 1");
  SetText(*session_, &HttpSession::inputFilePaths, File("q\"uote.txt", "q"));
  Echo echo = Exchange();
  ASSERT_EQ(echo.code, 0);
  // Nothing starts a line of its own, in the request head or in a part head.
  EXPECT_EQ(echo.head.find("\r\nX-Injected"), std::string::npos) << echo.head;
  EXPECT_EQ(echo.body.find("\r\nX-Injected"), std::string::npos) << echo.body;
  EXPECT_TRUE(echo.HasHeaderLine("User-Agent: A  X-Injected: 1")) << echo.head;
  EXPECT_NE(echo.body.find("name=\"n%0D%0AX-Injected: 1%22\"\r\n"), std::string::npos) << echo.body;
  EXPECT_NE(echo.body.find("name=\"f%22\"; filename=\"" + dir_.File("q%22uote.txt") + "\"\r\n"),
            std::string::npos)
      << echo.body;
}

TEST_F(RequestTest, AHeadRequestWithFilesCarriesNeitherBodyNorMultipartType) {
  SetText(*session_, &HttpSession::method, "HEAD");
  SetText(*session_, &HttpSession::inputFileNames, "f");
  SetText(*session_, &HttpSession::inputFilePaths, File("f.txt", "file bytes"));
  SetText(*session_, &HttpSession::headers, "X-Extra: 1\r\n");
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  WideText headers;
  ASSERT_EQ(GetHeaders(*session_, &headers), 0);
  const std::string text = Narrow(headers);
  const std::size_t at = text.find("\r\nX-Request-Head: ");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string head = text.substr(at, text.find("\r\n", at + 2) - at);
  EXPECT_NE(head.find("HEAD /echo HTTP/1.1|"), std::string::npos) << head;
  EXPECT_NE(head.find("|X-Extra: 1"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
  // GetContentLength sends the same HEAD; the URL-encoding rule still holds.
  WideText length;
  EXPECT_EQ(GetContentLength(*session_, &length), 0);
  SetText(*session_, &HttpSession::requestData, "a=1");
  EXPECT_EQ(GetContentLength(*session_, &length), kCodeNotUrlEncoded);
}

TEST_F(RequestTest, ObjectNameIsSentVerbatimUnlessCanonicalised) {
  session_->WriteField(session_->resource, WideText(u"/echo/a b/\u00e9"));
  Echo echo = Exchange();
  ASSERT_EQ(echo.code, 0);
  EXPECT_EQ(echo.RequestLine(), "GET /echo/a b/\xE9 HTTP/1.1");
  session_->WriteField(session_->autoEncodeResource, true);
  echo = Exchange();
  ASSERT_EQ(echo.code, 0);
  EXPECT_EQ(echo.RequestLine(), "GET /echo/a%20b/%E9 HTTP/1.1");
}

TEST_F(RequestTest, ConfiguredHeadersAreSentAsConfigured) {
  SetText(*session_, &HttpSession::headers, "X-One: 1\r\nX-Two: two words\r\n");
  Echo echo = Exchange();
  ASSERT_EQ(echo.code, 0);
  EXPECT_TRUE(echo.HasHeaderLine("X-One: 1"));
  EXPECT_TRUE(echo.HasHeaderLine("X-Two: two words"));
}

// Outcomes of a send, through GetContentLength (HEAD) and Read (GET).
class OutcomeTest : public RequestTest {
 protected:
  std::int32_t ReadOf(std::string_view resource) {
    SetText(*session_, &HttpSession::resource, resource);
    SetText(*session_, &HttpSession::local, "");
    testing::ProgressLog log;
    EXPECT_EQ(Start(*session_, WideText(u"direct")), 0);
    std::int32_t code = Read(*session_, log.Callbacks());
    return code;
  }
  std::pair<std::int32_t, std::string> LastResponse() {
    std::int32_t code = 0;
    WideText text;
    if (GetLastResponse(*session_, &code, &text) != 0) return {0, "(none)"};
    return {code, Narrow(text)};
  }
};

TEST_F(OutcomeTest, ARedirectThatIsNotFollowedCountsAsSuccess) {
  EXPECT_EQ(ReadOf("/x?status=302&body=here"), 0);
  EXPECT_EQ(LastResponse(), std::make_pair(302, std::string("Found")));
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "here");
}

TEST_F(OutcomeTest, ARedirectToHttpsFailsAnHttpSessionWith7AndKeepsItsStatus) {
  // The platform refuses it (ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR): the send
  // fails, and the redirect's status stays recorded.
  EXPECT_EQ(ReadOf("/x?status=302&location=https://127.0.0.1:1/&body=moved"), kCodeRequestFailed);
  EXPECT_EQ(LastResponse(), std::make_pair(302, std::string("Found")));
  EXPECT_EQ(session_->lastSendError, inet::kErrorHttpToHttpsOnRedir);
  EXPECT_TRUE(GetBuffer(*session_).IsEmpty());
}

TEST_F(OutcomeTest, OneRedirectTooManyFailsWith7AndKeepsItsStatus) {
  // ERROR_HTTP_REDIRECT_FAILED once the followed redirects are used up.
  EXPECT_EQ(ReadOf("/loop?status=307&loop=1&body=again"), kCodeRequestFailed);
  EXPECT_EQ(LastResponse(), std::make_pair(307, std::string("Temporary Redirect")));
  EXPECT_EQ(session_->lastSendError, inet::kErrorHttpRedirectFailed);
  EXPECT_TRUE(GetBuffer(*session_).IsEmpty());
  Stop(*session_);
  // GetContentLength fails the same way and stops the session.
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  WideText length;
  EXPECT_EQ(GetContentLength(*session_, &length), kCodeRequestFailed);
  EXPECT_EQ(LastResponse().first, 307);
  EXPECT_FALSE(CurrentConnection(*session_).connection);
}

TEST_F(OutcomeTest, AFollowedRedirectEndsWithItsTarget) {
  EXPECT_EQ(ReadOf("/x?status=301&location=/y%3Fbody%3Dthere"), 0);
  EXPECT_EQ(LastResponse().first, 200);
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "there");
}

TEST_F(OutcomeTest, ErrorStatusesFailWith7AndStayRecorded) {
  EXPECT_EQ(ReadOf("/x?status=404"), kCodeRequestFailed);
  EXPECT_EQ(LastResponse(), std::make_pair(404, std::string("Not Found")));
  Stop(*session_);
  EXPECT_EQ(ReadOf("/x?status=401"), kCodeRequestFailed);
  Stop(*session_);
  EXPECT_EQ(ReadOf("/x?status=503&reason=Come%20Back%20Later"), kCodeRequestFailed);
  EXPECT_EQ(LastResponse(), std::make_pair(503, std::string("Come Back Later")));
}

TEST_F(OutcomeTest, ReasonPhraseIsRecordedAsSent) {
  EXPECT_EQ(ReadOf("/x?reason=Fine%20Thanks"), 0);
  EXPECT_EQ(LastResponse(), std::make_pair(200, std::string("Fine Thanks")));
  Stop(*session_);
  EXPECT_EQ(ReadOf("/x?status=299&reason="), 0);
  EXPECT_EQ(LastResponse(), std::make_pair(299, std::string("")));
}

TEST_F(OutcomeTest, AHeadAnsweredWith404FailsWith7AndStopsTheSession) {
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  SetText(*session_, &HttpSession::resource, "/x?status=404");
  WideText length;
  EXPECT_EQ(GetContentLength(*session_, &length), kCodeRequestFailed);
  EXPECT_EQ(LastResponse().first, 404);
  EXPECT_FALSE(CurrentConnection(*session_).connection);
}

TEST_F(OutcomeTest, ARefusedConnectionFailsWith7) {
  session_->WithFields([&] { session_->port = kestrel::testing::UnusedPort(); });
  EXPECT_EQ(ReadOf("/x"), kCodeRequestFailed);
  EXPECT_EQ(LastResponse().first, 0);
  EXPECT_NE(session_->lastSendError, 0u);
}

}  // namespace
}  // namespace kestrel::engine
