// Requests against the real test server on loopback: bodies, headers,
// object names, time-outs, dropped connections, keep-alive, bodies from files.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/http/driver_pool.h"
#include "platform/http/inet.h"
#include "platform/http/tests/fetch.h"
#include "platform/http/tests/servers/test_servers.h"

namespace kestrel::inet {
namespace {

using kestrel::testing::HttpTestServer;
using kestrel::testing::PatternBody;
using testing::Fetch;
using testing::Fetched;
using testing::FetchPlan;
using testing::HeaderValue;
using testing::ReadAll;
using Clock = std::chrono::steady_clock;

// Drives the internet layer over real loopback sockets and checks what reaches either side. One
// HttpTestServer serves the whole fixture, and the query string of an object name tells it how to
// answer: size, chunking, delays, drops or redirects. Tests of a whole exchange go through Plan
// and Fetch; those that hold handles open, set options or send twice use OpenServer and Request.
// Idle connections outlive their session, so a test may start on one left by an earlier test and
// has to compare X-Connection values instead of expecting a fixed number.
class RequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The pointer is stored before Start is tried, so TearDownTestSuite can still delete the
    // server when the assertion leaves this function early.
    server_ = new HttpTestServer;
    std::string error;
    ASSERT_TRUE(server_->Start({}, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static FetchPlan Plan(std::string object) {
    FetchPlan plan;
    plan.port = server_->port();
    plan.object = std::move(object);
    return plan;
  }

  // One open connection to the test server.
  struct Open {
    InternetHandle internet;
    ConnectionHandle connection;
  };
  static Open OpenServer(InternetOptions options = {}) {
    Open open;
    // EXPECT is used in these helpers because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(OpenInternet(options, &open.internet), kOk);
    EXPECT_EQ(Connect(*open.internet, "127.0.0.1", server_->port(), Service::kHttp, "", "",
                      &open.connection),
              kOk);
    return open;
  }
  static RequestHandle Request(const Open& open, std::string object,
                               std::uint32_t flags = kHttpRequestFlags, std::string verb = "GET") {
    RequestHandle request;
    EXPECT_EQ(OpenRequest(*open.connection, verb, object, "", "", {}, flags, &request), kOk);
    // Finite time-outs turn a stalled server into a test failure instead of a hang. A test that
    // needs other limits calls SetTimeouts again before it sends. The check skips a request that
    // failed to open.
    if (request) SetTimeouts(*request, {5000, 5000, 5000});
    return request;
  }

  static HttpTestServer* server_;
};

HttpTestServer* RequestTest::server_ = nullptr;

TEST_F(RequestTest, ReadsAFixedBodyInPiecesOfAtMostTheBufferSize) {
  FetchPlan plan = Plan("/x?size=100000");
  plan.piece = 7000;
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  EXPECT_EQ(got.read, kOk) << got.detail;
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.body, PatternBody(100000));
  for (std::size_t piece : got.pieces) EXPECT_LE(piece, 7000u);
  // At most 7000 bytes a read means at least 15 reads, since 14 * 7000 is only 98000. The exact
  // sizes are left to the next test.
  EXPECT_GE(got.pieces.size(), 15u);
}

TEST_F(RequestTest, EveryPieceButTheLastFillsTheBufferWhateverTheArrival) {
  // The server sends 3000-byte pieces a little apart; a read still waits
  // for all the bytes it asked for, so the pieces never depend on timing.
  for (std::string object : {"/x?size=100000&piece=3000&piece_delay_ms=2",
                             "/x?size=100000&chunked=4096&piece=3000&piece_delay_ms=2"}) {
    FetchPlan plan = Plan(object);
    plan.piece = 7000;
    Fetched got = Fetch(plan);
    ASSERT_EQ(got.send, kOk) << got.detail;
    EXPECT_EQ(got.read, kOk) << got.detail;
    EXPECT_EQ(got.body, PatternBody(100000)) << object;
    // Fourteen full reads carry 98000 bytes and the fifteenth the last 2000. Neither the 3000-byte
    // sends nor the 4096 of the chunked case divides 7000, so a read that returned early at such a
    // border would break the list.
    std::vector<std::size_t> want(14, 7000);
    want.push_back(2000);
    EXPECT_EQ(got.pieces, want) << object;
  }
}

TEST_F(RequestTest, BufferOfOneByteReadsOneByteAtATime) {
  FetchPlan plan = Plan("/x?body=abc");
  plan.piece = 1;
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  EXPECT_EQ(got.body, "abc");
  // The zero-byte read that ends ReadAll is not recorded, so three bytes give three entries and
  // not four.
  EXPECT_EQ(got.pieces, (std::vector<std::size_t>{1, 1, 1}));
}

TEST_F(RequestTest, TheReadBufferSizeChangesNeitherTheBodyNorItsPieces) {
  // How much the layer takes from the network at a time; values outside its
  // bounds are brought inside them.
  const std::size_t size = 3 * 1024 * 1024 + 5;
  // The size is 3145733 bytes, chosen 5 above a multiple of 1 MiB so that both piece sizes below
  // leave a short last read.
  const std::string want = PatternBody(size);
  for (std::uint32_t readBuffer : {0u, 1u, kMinReadBuffer, 300000u, kMaxReadBuffer, 0xFFFFFFFFu}) {
    for (std::size_t piece : {std::size_t{7000}, std::size_t{1} << 20}) {
      SCOPED_TRACE(::testing::Message() << "read buffer " << readBuffer << ", piece " << piece);
      Open open = OpenServer();
      RequestHandle request = Request(open, "/x?size=" + std::to_string(size));
      ASSERT_TRUE(request);
      // The option has to be set between opening and sending, which is why this test works on the
      // handles and does not use Fetch.
      ASSERT_EQ(SetOption(*request, Option::kReadBufferSize, readBuffer), kOk);
      ASSERT_EQ(SendRequest(*request, "", std::string_view()), kOk);
      std::string body;
      std::vector<std::size_t> pieces;
      EXPECT_EQ(ReadAll(*request, piece, &body, &pieces), kOk);
      // Compared inside EXPECT_TRUE so that a mismatch reports the length and does not print two
      // texts of 3 MB.
      EXPECT_TRUE(body == want) << "the body differs (" << body.size() << " bytes)";
      // The extra one is the short last read. Pieces of 7000 give 449 full reads and 2733 bytes
      // over; pieces of 1048576 give 3 full reads and 5 bytes over. A size that the piece divides
      // would need no such addition.
      ASSERT_EQ(pieces.size(), size / piece + 1);
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i], piece) << i;
      EXPECT_EQ(pieces.back(), size % piece);
    }
  }
}

TEST_F(RequestTest, ContentLengthIsTheTextSentAndAbsentForChunkedBodies) {
  Open open = OpenServer();
  RequestHandle fixed = Request(open, "/x?size=1234");
  ASSERT_EQ(SendRequest(*fixed, "", ""), kOk);
  std::string length;
  EXPECT_EQ(QueryInfo(*fixed, Info::kContentLength, &length), kOk);
  EXPECT_EQ(length, "1234");

  RequestHandle chunked = Request(open, "/x?size=5000&chunked=999");
  ASSERT_EQ(SendRequest(*chunked, "", ""), kOk);
  // A chunked response carries no length, and the layer reports the header as missing instead of
  // computing one. Only the code is checked here, since length may still hold the text of the
  // query before.
  EXPECT_EQ(QueryInfo(*chunked, Info::kContentLength, &length), kErrorHttpHeaderNotFound);
  std::string body;
  EXPECT_EQ(ReadAll(*chunked, 4096, &body), kOk);
  EXPECT_EQ(body, PatternBody(5000));

  RequestHandle empty = Request(open, "/x");
  ASSERT_EQ(SendRequest(*empty, "", ""), kOk);
  EXPECT_EQ(QueryInfo(*empty, Info::kContentLength, &length), kOk);
  EXPECT_EQ(length, "0");
  char byte;
  // Starts at a value that cannot be right, so the 0 expected below must have been written by
  // ReadFile. An empty body gives kOk with zero bytes at the first read, the same signal on which
  // ReadAll stops.
  std::size_t got = 99;
  EXPECT_EQ(ReadFile(*empty, &byte, 1, &got), kOk);
  EXPECT_EQ(got, 0u);
}

TEST_F(RequestTest, StatusNumberAndReasonPhraseOfTheFinalResponse) {
  // The phrase is passed on as sent: the two spaces in "Fine Day  Indeed" survive, and an empty
  // phrase stays empty instead of being filled in from the number. With interim=1 an interim
  // response comes first, and its status must not be the one reported.
  struct Case {
    std::string object;
    std::uint32_t status;
    std::string reason;
  } cases[] = {
      {"/x", 200, "OK"},
      {"/x?status=404", 404, "Not Found"},
      {"/x?status=299&reason=Fine%20Day%20%20Indeed", 299, "Fine Day  Indeed"},
      {"/x?status=200&reason=", 200, ""},
      {"/x?status=200&interim=1", 200, "OK"},
  };
  for (const Case& c : cases) {
    Fetched got = Fetch(Plan(c.object));
    ASSERT_EQ(got.send, kOk) << c.object << ": " << got.detail;
    EXPECT_EQ(got.status, c.status) << c.object;
    EXPECT_EQ(got.reason, c.reason) << c.object;
  }
}

TEST_F(RequestTest, OddStatusLinesThatLibcurlTakesAreReadAndOthersFailAtOnce) {
  // The line goes into the query encoded, with + for a space, %09 for a tab and %2F for a slash.
  // So the fifth case reaches the client as "HTTP/1.1  404  Not Here", and the doubled spaces
  // before the number and the phrase must not end up in the result. A two-digit status and a
  // protocol name other than HTTP are the refused cases.
  struct Case {
    const char* line;  // URL-encoded
    bool ok;
    std::uint32_t status;
    const char* reason;
  } cases[] = {
      {"HTTP%2F1.1+200OK", true, 200, "OK"},
      {"HTTP%2F1.1+200%09OK", true, 200, "OK"},
      {"http%2F1.1+200+OK", true, 200, "OK"},
      {"HTTP%2F1.1+203", true, 203, ""},
      {"HTTP%2F1.1++404++Not+Here", true, 404, "Not Here"},
      {"HTTP%2F1.1+20+OK", false, 0, ""},
      {"ICY+200+OK", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FetchPlan plan = Plan(std::string("/x?body=odd&statusline=") + c.line);
    // With no receive limit, a response that never became ready would hang.
    plan.timeouts = {5000, 5000, 0xFFFFFFFFu};
    Fetched got = Fetch(plan);
    if (!c.ok) {
      EXPECT_NE(got.send, kOk);
      // The connect and send limits are still 5000, so a time-out is ruled out by name: the
      // failure has to come from the status line itself.
      EXPECT_NE(got.send, kErrorTimeout);
      continue;
    }
    ASSERT_EQ(got.send, kOk) << got.detail;
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.reason, c.reason);
    EXPECT_EQ(got.body, "odd");
  }
}

TEST_F(RequestTest, RawHeadersAreTheLastBlockWhole) {
  Open open = OpenServer();
  RequestHandle request = Request(open, "/x?interim=1&pad=3000&header=X-Last:%20yes");
  ASSERT_EQ(SendRequest(*request, "", ""), kOk);
  std::string crlf, nul;
  ASSERT_EQ(QueryInfo(*request, Info::kRawHeadersCrlf, &crlf), kOk);
  ASSERT_EQ(QueryInfo(*request, Info::kRawHeaders, &nul), kOk);
  EXPECT_GT(crlf.size(), 3000u);
  // rfind with position 0 can match only at the very start, which makes it a prefix test; other
  // tests in this file use it the same way.
  EXPECT_EQ(crlf.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << crlf.substr(0, 40);
  EXPECT_EQ(crlf.find("100 Continue"), std::string::npos);
  EXPECT_NE(crlf.find("\r\nX-Last: yes\r\n"), std::string::npos);
  EXPECT_NE(crlf.find("\r\nX-Pad-40: "), std::string::npos);
  EXPECT_EQ(crlf.substr(crlf.size() - 4), "\r\n\r\n");
  // The NUL form has the same lines.
  std::string converted;
  // Since the CR LF form ends in an empty line, the NUL form has to end in two NULs for the
  // converted text to match.
  for (char c : nul) converted += c == '\0' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(converted, crlf);
  std::string value;
  // The name is given in lower case on purpose: QueryHeader ignores case, unlike HeaderValue,
  // which searches for the exact spelling.
  EXPECT_EQ(QueryHeader(*request, "x-last", &value), kOk);
  EXPECT_EQ(value, "yes");
}

TEST_F(RequestTest, ObjectNameReachesTheServerVerbatim) {
  // Raw spaces, a byte above 0x7F, a valid escape and the malformed %zz must all go out unchanged.
  // A layer that decoded the name would turn %41 into A, and one that encoded it would turn the
  // spaces into %20.
  FetchPlan plan = Plan("/echo/a b/\xFC%41?q=1 2&r=%zz");
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  // The /echo object answers with the request as the server received it, so the text up to the
  // first CR LF of the body is the request line.
  EXPECT_EQ(got.body.substr(0, got.body.find("\r\n")),
            "GET /echo/a b/\xFC%41?q=1 2&r=%zz HTTP/1.1");
  // A name without the leading slash gets one.
  got = Fetch(Plan("echo/rel"));
  EXPECT_EQ(got.body.substr(0, got.body.find("\r\n")), "GET /echo/rel HTTP/1.1");
}

TEST_F(RequestTest, AutoEncodedObjectNameIsEscaped) {
  std::string object;
  // In the path "./" disappears, "c/../" cancels itself, the space becomes %20 and the byte 0xFC
  // becomes %FC. The space after the question mark stays as it is, which shows that the query is
  // not escaped.
  ASSERT_EQ(CanonicalizeUrl("/echo/a b/./c/../d\xFC.txt?q=1 2", &object), kOk);
  Fetched got = Fetch(Plan(object));
  ASSERT_EQ(got.send, kOk) << got.detail;
  EXPECT_EQ(got.body.substr(0, got.body.find("\r\n")), "GET /echo/a%20b/d%FC.txt?q=1 2 HTTP/1.1");
}

TEST_F(RequestTest, SendsExactlyTheGivenHeadersAndBody) {
  FetchPlan plan = Plan("/echo");
  plan.verb = "POST";
  plan.internet.agent = "Kestrel Agent/1.0";
  // The first header ends in a bare LF and still has to go out with CR LF. The empty value and the
  // doubled spaces are to be kept exactly.
  plan.headers = "X-One: 1\nX-Empty:\r\nX-Two:  two  spaces\r\n";
  // The length is given because the text holds a NUL; without it the string would end after "a=1".
  // The ten bytes are 3 for "a=1", the NUL, 3 for "&b=", 0xFF, CR and LF, which gives the
  // Content-Length below.
  plan.body = std::string("a=1\0&b=\xFF\r\n", 10);
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  // The whole request is compared, so the order is fixed too: Host, User-Agent, the caller's
  // headers, then Content-Length. A header that libcurl adds by itself, such as Accept, would fail
  // the test.
  std::string expected =
      "POST /echo HTTP/1.1\r\n"
      "Host: 127.0.0.1:" +
      std::to_string(server_->port()) +
      "\r\n"
      "User-Agent: Kestrel Agent/1.0\r\n"
      "X-One: 1\r\n"
      "X-Empty:\r\n"
      "X-Two:  two  spaces\r\n"
      "Content-Length: 10\r\n"
      "\r\n" +
      plan.body;
  EXPECT_EQ(got.body, expected);
}

TEST_F(RequestTest, PostWithoutBodySendsContentLengthZeroAndGetSendsNone) {
  FetchPlan plan = Plan("/echo");
  plan.verb = "POST";
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  EXPECT_NE(got.body.find("\r\nContent-Length: 0\r\n"), std::string::npos) << got.body;
  plan.verb = "GET";
  got = Fetch(plan);
  // Searched without the line breaks around it, so that the name in any position fails the test.
  EXPECT_EQ(got.body.find("Content-Length"), std::string::npos) << got.body;
  plan.verb = "DELETE";
  got = Fetch(plan);
  EXPECT_EQ(got.body.rfind("DELETE /echo HTTP/1.1\r\n", 0), 0u) << got.body;
}

TEST_F(RequestTest, HeadRequestHasHeadersAndNoBody) {
  FetchPlan plan = Plan("/x?size=500");
  plan.verb = "HEAD";
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  EXPECT_EQ(got.status, 200u);
  // The length describes the body a GET would have had. The reader must not wait for those 500
  // bytes, so the first read already has to report the end.
  EXPECT_EQ(HeaderValue(got.raw_headers, "Content-Length"), "500");
  EXPECT_EQ(got.body, "");
}

TEST_F(RequestTest, SendsABodyStreamedFromAFile) {
  kestrel::testing::TempDir dir;
  std::string path = dir.File("upload.bin");
  std::string content = PatternBody(300000);
  {
    std::ofstream out(path, std::ios::binary);
    out << content;
  }
  Open open = OpenServer();
  RequestHandle request = Request(open, "/echo", kHttpRequestFlags, "POST");
  RequestBody body;
  body.AppendBytes("--head--");
  // The numbers are offset and length: bytes 10 to 250009 of the file go out, not its start or its
  // end, so a wrong offset shows up in the comparison.
  body.AppendFile(path, 10, 250000);
  body.AppendBytes("--tail--");
  ASSERT_EQ(SendRequest(*request, "", body), kOk) << ErrorDetail(*request);
  std::string echoed;
  ASSERT_EQ(ReadAll(*request, 65536, &echoed), kOk);
  std::string expected_body = "--head--" + content.substr(10, 250000) + "--tail--";
  // Needed before the subtraction below, which would wrap around if the echo were shorter than the
  // body. The echo starts with the request's head, so the body is compared from the end.
  ASSERT_GE(echoed.size(), expected_body.size());
  EXPECT_EQ(echoed.substr(echoed.size() - expected_body.size()), expected_body);
  // The announced length is the sum over the parts, 8 + 250000 + 8 = 250016.
  EXPECT_NE(echoed.find("\r\nContent-Length: 250016\r\n"), std::string::npos);

  RequestHandle missing = Request(open, "/echo", kHttpRequestFlags, "POST");
  RequestBody absent;
  absent.AppendFile(dir.File("none.bin"), 0, 10);
  EXPECT_EQ(SendRequest(*missing, "", absent), kErrorFileNotFound);
  RequestHandle shorter = Request(open, "/echo", kHttpRequestFlags, "POST");
  RequestBody too_long;
  // Asks for 100 bytes more than the file holds. The send has to fail with a read error instead of
  // passing off a short body as complete; a file that does not exist gives a different code,
  // checked just above.
  too_long.AppendFile(path, 0, content.size() + 100);
  EXPECT_EQ(SendRequest(*shorter, "", too_long), kErrorReadFault);
}

TEST_F(RequestTest, KeptAliveConnectionIsReused) {
  Open open = OpenServer();
  // Sends one request and returns the number of the connection that served it. The body is read to
  // its end before the handle closes on return, because a connection with an unread response
  // cannot carry the next request.
  auto connection_of = [&](const std::string& object, std::uint32_t flags) {
    RequestHandle request = Request(open, object, flags);
    EXPECT_EQ(SendRequest(*request, "", ""), kOk);
    std::string id;
    QueryHeader(*request, "X-Connection", &id);
    std::string body;
    EXPECT_EQ(ReadAll(*request, 1000, &body), kOk);
    return id;
  };
  std::string first = connection_of("/x?size=10", kHttpRequestFlags);
  std::string second = connection_of("/x?size=10", kHttpRequestFlags);
  EXPECT_EQ(first, second);
  // A connection the server closes, or one the flags do not keep, is not reused.
  std::string closing = connection_of("/x?close=1", kHttpRequestFlags);
  EXPECT_NE(connection_of("/x", kHttpRequestFlags), closing);
  // Only the keep flag is removed, and the request after it has the flag again. A different number
  // then shows that the connection was given up after use, not merely that the second request did
  // not look for one.
  std::string not_kept = connection_of("/x", kHttpRequestFlags & ~kFlagKeepConnection);
  EXPECT_NE(connection_of("/x", kHttpRequestFlags), not_kept);
}

// The server's number of the connection that served `object`, through a
// session of its own that is closed again before this returns.
std::string ConnectionOfNewSession(std::uint16_t port, const std::string& object,
                                   InternetOptions options = {}) {
  FetchPlan plan;
  plan.internet = std::move(options);
  plan.port = port;
  plan.object = object;
  Fetched got = Fetch(plan);
  EXPECT_EQ(got.send, kOk) << object << ": " << got.detail;
  EXPECT_EQ(got.read, kOk) << object << ": " << got.detail;
  return HeaderValue(got.raw_headers, "X-Connection");
}

TEST_F(RequestTest, KeptAliveConnectionsOutliveTheirSession) {
  // Every handle is closed between the two; the second session still gets
  // the first one's connection, and so does a session with other settings
  // that do not change where the connection leads.
  const std::string first = ConnectionOfNewSession(server_->port(), "/x?size=10");
  // HeaderValue gives an empty text when the header is missing, and two empty texts would compare
  // equal below, so this has to be ruled out first.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(ConnectionOfNewSession(server_->port(), "/x?body=again"), first);
  InternetOptions agent;
  agent.agent = "another agent";
  EXPECT_EQ(ConnectionOfNewSession(server_->port(), "/x", agent), first);
}

TEST_F(RequestTest, AConnectionBrokenWhileIdleIsNotReused) {
  // The server closes the connection right after a complete response that
  // did not announce it, so the connection breaks while it waits idle.
  const std::string broken = ConnectionOfNewSession(server_->port(), "/x?body=abc&drop_after=3");
  // The body "abc" is 3 bytes long, so drop_after=3 closes the connection only after the last one,
  // and the helper still sees a send and a read that succeed.
  ASSERT_FALSE(broken.empty());
  // Several rounds, because the broken connection must not turn up later either. The rounds may
  // share a connection with one another; only the broken one is excluded.
  for (int i = 0; i < 3; ++i) {
    const std::string next = ConnectionOfNewSession(server_->port(), "/x?body=next");
    EXPECT_NE(next, broken);
    // An empty text would differ from broken as well, so without this check a failed request could
    // pass for a new connection.
    EXPECT_FALSE(next.empty());
  }
}

TEST(DriverPoolTest, IdleDriversAreClosedAfterTheIdleLimitAndKeptUpToTheBound) {
  // Tests the pool directly, without a server. The limit of 100 ms is short so that the wait for
  // idle drivers to be closed stays short.
  DriverPool pool(std::chrono::milliseconds(100));
  // Nothing has been released yet, so the pool has to supply three separate drivers. The 2 bounds
  // how many stay idle under the key, not how many are in use, and the third call succeeds too.
  std::unique_ptr<Driver> a = pool.Acquire("k", 2);
  std::unique_ptr<Driver> b = pool.Acquire("k", 2);
  std::unique_ptr<Driver> c = pool.Acquire("k", 2);
  ASSERT_TRUE(a && b && c);
  // Taken now because c is null once it has been moved into Release. The pointer serves only for
  // comparison later and is not used as a handle.
  CURLM* multi_c = c->multi();
  pool.Release(std::move(a));
  pool.Release(std::move(b));
  pool.Release(std::move(c));  // beyond the bound of 2: closed
  EXPECT_EQ(pool.IdleCount("k"), 2u);
  EXPECT_EQ(pool.IdleCount("other"), 0u);
  // The most recently released comes back first; another key gets a new one.
  std::unique_ptr<Driver> again = pool.Acquire("k", 2);
  ASSERT_TRUE(again);
  // The pool keeps a and b and closes c, so the driver handed out must be one of the first two.
  // Its handle differs from the one remembered for c.
  EXPECT_NE(again->multi(), multi_c);
  EXPECT_EQ(pool.IdleCount("k"), 1u);
  pool.Release(std::move(again));
  // Polls with a generous deadline instead of sleeping just over 100 ms, so that a loaded machine
  // does not fail the test. The loop ends as soon as the count reaches zero.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (pool.IdleCount("k") > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(pool.IdleCount("k"), 0u) << "idle drivers outlived the idle limit";
  pool.Shutdown();
  std::unique_ptr<Driver> late = pool.Acquire("k", 2);
  pool.Release(std::move(late));  // closed at once after a shutdown
  EXPECT_EQ(pool.IdleCount("k"), 0u);
}

TEST_F(RequestTest, TwoOpenRequestsOfOneConnectionUseTwoConnections) {
  Open open = OpenServer();
  RequestHandle first = Request(open, "/x?size=100000");
  RequestHandle second = Request(open, "/x?size=100000");
  ASSERT_EQ(SendRequest(*first, "", ""), kOk);
  char buffer[100];
  std::size_t got = 0;
  // Taking 100 of the 100000 bytes leaves the first response unfinished, so its connection is
  // still occupied when the second request goes out and cannot be shared.
  ASSERT_EQ(ReadFile(*first, buffer, sizeof buffer, &got), kOk);
  ASSERT_EQ(SendRequest(*second, "", ""), kOk);
  std::string id1, id2;
  QueryHeader(*first, "X-Connection", &id1);
  QueryHeader(*second, "X-Connection", &id2);
  EXPECT_NE(id1, id2);
  // body1 begins with the bytes already taken, since ReadAll appends to the text it is given. The
  // second body is then drained before the rest of the first, which shows that an open, half-read
  // response does not hold up the other.
  std::string body1(buffer, got), body2;
  EXPECT_EQ(ReadAll(*second, 5000, &body2), kOk);
  EXPECT_EQ(ReadAll(*first, 3000, &body1), kOk);
  EXPECT_EQ(body1, PatternBody(100000));
  EXPECT_EQ(body2, PatternBody(100000));
}

TEST_F(RequestTest, SendingAgainDropsThePreviousResponse) {
  Open open = OpenServer();
  RequestHandle request = Request(open, "/x?size=50000");
  ASSERT_EQ(SendRequest(*request, "", ""), kOk);
  char buffer[10];
  std::size_t got = 0;
  ASSERT_EQ(ReadFile(*request, buffer, sizeof buffer, &got), kOk);
  // 49990 bytes of the first response are still unread here. The second send has to discard them:
  // any that were left over would come ahead of the new body and break the comparison with the
  // pattern.
  ASSERT_EQ(SendRequest(*request, "", ""), kOk);
  std::string body;
  EXPECT_EQ(ReadAll(*request, 4096, &body), kOk);
  EXPECT_EQ(body, PatternBody(50000));
}

TEST_F(RequestTest, ReceiveTimeOutIsTheServersSilence) {
  FetchPlan plan = Plan("/x?stall_headers=1");
  // The three values are the limits for connecting, sending and receiving, in milliseconds. Only
  // the last is short here, so it has to be the one that ends the wait.
  plan.timeouts = {5000, 5000, 300};
  Clock::time_point start = Clock::now();
  Fetched got = Fetch(plan);
  EXPECT_EQ(got.send, kErrorTimeout) << got.detail;
  // The bound lies well above the 300 ms limit and below the 5000 of the other two, so a pass
  // means that the receive limit was the one in force.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));

  plan.object = "/x?size=100&stall_after=40";
  got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  // The send is over once the headers have arrived, so the stall shows up in the reading. ReadAll
  // appends nothing from a read that fails, so the 40 bytes must have been delivered by a
  // successful short read before the one that timed out.
  EXPECT_EQ(got.read, kErrorTimeout);
  EXPECT_EQ(got.body, PatternBody(40));

  // A slow body whose every piece comes well within the time-out is read
  // whole, though the whole takes longer than the time-out.
  plan.timeouts = {5000, 5000, 1000};
  // 120 bytes in pieces of 10 make 12 pieces. Eleven gaps of 150 ms come to 1650 ms, above the
  // limit of 1000, while a single gap stays far below it; a limit on the total time would cut this
  // body.
  plan.object = "/x?size=120&piece=10&piece_delay_ms=150";
  got = Fetch(plan);
  EXPECT_EQ(got.read, kOk) << got.detail;
  EXPECT_EQ(got.body, PatternBody(120));
}

TEST_F(RequestTest, SendTimeOutAppliesWhileTheBodyGoesOut) {
  // A server that reads nothing: the body stops moving once the socket
  // buffers are full.
  kestrel::testing::TempDir dir;
  std::string path = dir.File("sparse.bin");
  { std::ofstream out(path, std::ios::binary); }
  // Extends the empty file to 64 MiB, 67108864 bytes that read as zeros, without writing them. The
  // body has to be larger than what the socket buffers on both sides can take, or the send would
  // finish without stalling.
  ASSERT_EQ(::truncate(path.c_str(), 64 << 20), 0);
  Open open = OpenServer();
  RequestHandle stalled = Request(open, "/x?stall_read=1", kHttpRequestFlags, "POST");
  SetTimeouts(*stalled, {5000, 300, 5000});
  RequestBody body;
  body.AppendFile(path, 0, 64 << 20);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(SendRequest(*stalled, "", body), kErrorTimeout) << ErrorDetail(*stalled);
  // The connect and receive limits are 5000, so a failure within this bound can only come from the
  // send limit of 300.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

  // Once the body is out, waiting for the answer is the receive time-out's
  // business, so a short send time-out does not cut a slow answer.
  RequestHandle slow_answer = Request(open, "/x?delay_ms=700&body=late", kHttpRequestFlags, "POST");
  SetTimeouts(*slow_answer, {5000, 300, 5000});
  // The answer is delayed by 700 ms, more than twice the send limit and well within the receive
  // limit. The send would fail here if its limit kept running after the last body byte.
  ASSERT_EQ(SendRequest(*slow_answer, "", std::string(100000, 'u')), kOk)
      << ErrorDetail(*slow_answer);
  std::string text;
  EXPECT_EQ(ReadAll(*slow_answer, 100, &text), kOk);
  EXPECT_EQ(text, "late");
}

// A listening socket whose accept queue is full: further connection
// attempts get no answer, so connecting to it takes until the time-out.
class Unanswered {
 public:
  Unanswered() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind picks a free one. getsockname then writes it back into address,
    // which both port_ and the fillers' connects rely on, so this order has to be kept.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (int& filler : fillers_) {
      // Non-blocking, because a connect that finds no room would otherwise hold up the
      // constructor. Linux admits a connection even with a backlog of 0, so several fillers are
      // used to fill the queue, and their results do not matter.
      filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
  }
  ~Unanswered() {
    for (int filler : fillers_) ::close(filler);
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  // Held open for the object's life to keep the queue full; the destructor closes them together
  // with the listener.
  int fillers_[3] = {-1, -1, -1};
  std::uint16_t port_ = 0;
};

TEST_F(RequestTest, ConnectTimeOutGivesTheTimeOutCode) {
  Unanswered unanswered;
  FetchPlan plan = Plan("/");
  plan.port = unanswered.port();
  // Only the connect limit is short. The bound of 3 seconds below is under the other two limits,
  // so those cannot be what ended the attempt.
  plan.timeouts = {300, 5000, 5000};
  Clock::time_point start = Clock::now();
  Fetched got = Fetch(plan);
  EXPECT_EQ(got.send, kErrorTimeout) << got.detail;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

TEST_F(RequestTest, RefusedConnectionCannotConnect) {
  FetchPlan plan = Plan("/");
  // A port without a listener refuses at once, which has a code of its own. It must not be
  // confused with the silence of Unanswered, which ends in a time-out.
  plan.port = kestrel::testing::UnusedPort();
  Fetched got = Fetch(plan);
  EXPECT_EQ(got.send, kErrorCannotConnect) << got.detail;
}

TEST_F(RequestTest, DroppedConnectionKeepsWhatArrivedThenFails) {
  // The two objects differ in how the reader can tell a drop from an end. With a fixed length,
  // fewer than the announced 1000 bytes arrive; with chunks, the closing chunk is missing.
  for (std::string object :
       {"/x?size=1000&drop_after=300", "/x?size=1000&chunked=100&drop_after=300"}) {
    FetchPlan plan = Plan(object);
    plan.piece = 64;
    Fetched got = Fetch(plan);
    ASSERT_EQ(got.send, kOk) << object << ": " << got.detail;
    EXPECT_EQ(got.read, kErrorConnectionAborted) << object << ": " << got.detail;
    EXPECT_FALSE(got.body.empty()) << object;
    // The number of bytes is left open; what arrived must be a non-empty prefix of the pattern.
    // Reads of 64 bytes make it likely that several succeed before the one that fails.
    EXPECT_EQ(got.body, PatternBody(1000).substr(0, got.body.size())) << object;
  }
  // Closed without any answer: no usable reply.
  Fetched got = Fetch(Plan("/x?hangup=1"));
  // Here the send itself fails, while above it succeeded and only the reading failed. The
  // difference is whether a response head had arrived.
  EXPECT_EQ(got.send, kErrorHttpInvalidServerResponse) << got.detail;
}

TEST_F(RequestTest, RedirectsAreFollowedAsTheFlagsAsk) {
  // The redirecting response has the body "moved", so a test can tell from the body whether it got
  // that response or the echo of the followed request.
  std::string to_echo = "location=%2Fecho%2Fnext&body=moved";
  // 301, 302 and 303 turn a POST into a GET without its body, while 307 and 308 repeat the verb
  // and the body. An empty want_line means that there is no echo to compare: the redirect is not
  // followed, or the verb is HEAD.
  struct Case {
    std::string verb;
    int status;
    std::uint32_t flags;
    std::uint32_t want_status;
    std::string want_line;  // first line the echo saw, when followed
    bool body_kept;
  } cases[] = {
      {"GET", 302, kHttpRequestFlags, 200, "GET /echo/next HTTP/1.1", false},
      {"GET", 301, kHttpRequestFlags, 200, "GET /echo/next HTTP/1.1", false},
      {"POST", 302, kHttpRequestFlags, 200, "GET /echo/next HTTP/1.1", false},
      {"POST", 303, kHttpRequestFlags, 200, "GET /echo/next HTTP/1.1", false},
      {"POST", 307, kHttpRequestFlags, 200, "POST /echo/next HTTP/1.1", true},
      {"PUT", 308, kHttpRequestFlags, 200, "PUT /echo/next HTTP/1.1", true},
      {"HEAD", 303, kHttpRequestFlags, 200, "", false},
      {"GET", 302, kHttpRequestFlags | kFlagNoAutoRedirect, 302, "", false},
      {"GET", 300, kHttpRequestFlags, 300, "", false},
  };
  // A redirect with a long body is followed too (its connection is dropped).
  Fetched long_body = Fetch(Plan("/x?status=302&size=300000&location=%2Fecho%2Fafter"));
  ASSERT_EQ(long_body.send, kOk) << long_body.detail;
  EXPECT_EQ(long_body.body.rfind("GET /echo/after HTTP/1.1\r\n", 0), 0u);
  for (const Case& c : cases) {
    FetchPlan plan = Plan("/x?status=" + std::to_string(c.status) + "&" + to_echo);
    plan.verb = c.verb;
    plan.flags = c.flags;
    if (c.verb != "GET" && c.verb != "HEAD") plan.body = "payload";
    Fetched got = Fetch(plan);
    SCOPED_TRACE(c.verb + " " + std::to_string(c.status));
    ASSERT_EQ(got.send, kOk) << got.detail;
    EXPECT_EQ(got.status, c.want_status);
    if (!c.want_line.empty()) {
      EXPECT_EQ(got.body.substr(0, got.body.find("\r\n")), c.want_line);
      // Comparing the search result with the flag checks both directions: the payload has to be
      // there after 307 and 308 and has to be gone after the others.
      EXPECT_EQ(got.body.find("payload") != std::string::npos, c.body_kept);
    } else if (c.verb != "HEAD") {
      EXPECT_EQ(got.body, "moved");
    }
  }
}

TEST_F(RequestTest, RedirectChainsAreBoundedAndCrossSchemeNeedsTheFlag) {
  Open open = OpenServer();
  // One redirect past the limit fails the send; the refused response stays.
  RequestHandle loop = Request(open, "/loop?status=302&loop=1");
  // The object redirects again and again, so the layer's own limit is what stops it.
  EXPECT_EQ(SendRequest(*loop, "", ""), kErrorHttpRedirectFailed);
  std::uint32_t status = 0;
  EXPECT_EQ(QueryStatusCode(*loop, &status), kOk);
  EXPECT_EQ(status, 302u);
  std::string request_number;
  QueryHeader(*loop, "X-Request", &request_number);
  // The first request is number 1 and each followed redirect adds one, so the refused response
  // answers request 1 + kMaxRedirects. A limit that was off by one in either direction would
  // change this number.
  EXPECT_EQ(request_number, std::to_string(1 + kMaxRedirects));

  // http -> https needs kFlagIgnoreRedirectToHttps; without it the send fails.
  std::string to_https = "https://127.0.0.1:" + std::to_string(server_->port()) + "/echo";
  // The target has the port of the plain HTTP server, which does not matter: the redirect is
  // refused because of its scheme, before a connection to it is tried.
  RequestHandle cross = Request(open, "/x?status=302&location=" + to_https);
  EXPECT_EQ(SendRequest(*cross, "", ""), kErrorHttpToHttpsOnRedir);
  QueryStatusCode(*cross, &status);
  EXPECT_EQ(status, 302u);
  std::string location;
  // After the refusal the target can still be queried, so a caller can decide to open it on its
  // own.
  EXPECT_EQ(QueryInfo(*cross, Info::kLocation, &location), kOk);
  EXPECT_EQ(location, to_https);

  // A location that is no http or https URL cannot be followed.
  RequestHandle ftp = Request(open, "/x?status=301&location=ftp%3A%2F%2F127.0.0.1%2Ffile");
  EXPECT_EQ(SendRequest(*ftp, "", ""), kErrorHttpRedirectFailed);
  QueryStatusCode(*ftp, &status);
  EXPECT_EQ(status, 301u);

  // Not followed without an error: no Location, kFlagNoAutoRedirect, 300.
  for (std::string object : {"/x?status=302", "/x?status=300&location=%2Fecho"}) {
    RequestHandle plain = Request(open, object);
    EXPECT_EQ(SendRequest(*plain, "", ""), kOk) << object;
  }
  // The same https target that made the send fail above gives kOk here, because with
  // kFlagNoAutoRedirect the layer hands back the 302 without judging its location.
  RequestHandle manual =
      Request(open, "/x?status=302&location=" + to_https, kHttpRequestFlags | kFlagNoAutoRedirect);
  EXPECT_EQ(SendRequest(*manual, "", ""), kOk);

  RequestHandle followed = Request(open, "/x?status=302&location=%2Fecho%3Fa%3Db");
  ASSERT_EQ(SendRequest(*followed, "", ""), kOk);
  std::string url;
  QueryInfo(*followed, Info::kUrl, &url);
  // kUrl gives the address the final response came from, not the one the request was opened with.
  EXPECT_EQ(url, server_->Url("/echo?a=b"));
}

TEST_F(RequestTest, AuthorizationStaysWithTheFirstServer) {
  // A second server on the same host has to listen on a different port. The test thus requires
  // that a change of port alone counts as another server for the credentials.
  kestrel::testing::HttpTestServer other;
  std::string error;
  ASSERT_TRUE(other.Start({}, &error)) << error;
  FetchPlan plan = Plan("/x?status=302&location=" + other.Url("/echo"));
  plan.headers = "Authorization: Basic dTpw\r\nX-Kept: 1\r\n";
  Fetched got = Fetch(plan);
  ASSERT_EQ(got.send, kOk) << got.detail;
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.body.find("Authorization"), std::string::npos) << got.body;
  // Shows that other caller headers do follow the redirect. Without this check, a layer that
  // dropped every header would pass as well.
  EXPECT_NE(got.body.find("X-Kept: 1"), std::string::npos) << got.body;
}

TEST_F(RequestTest, ConnectionCredentialsAreSentAsBasic) {
  InternetHandle internet;
  ASSERT_EQ(OpenInternet({}, &internet), kOk);
  ConnectionHandle connection;
  ASSERT_EQ(
      Connect(*internet, "127.0.0.1", server_->port(), Service::kHttp, "user", "pw", &connection),
      kOk);
  RequestHandle request;
  ASSERT_EQ(OpenRequest(*connection, "GET", "/echo", "", "", {}, kHttpRequestFlags, &request), kOk);
  ASSERT_EQ(SendRequest(*request, "", ""), kOk);
  std::string body;
  ASSERT_EQ(ReadAll(*request, 4096, &body), kOk);
  // The value is what the Basic scheme prescribes: user name and password joined by a colon, then
  // Base64.
  EXPECT_NE(body.find("\r\nAuthorization: Basic dXNlcjpwdw==\r\n"), std::string::npos) << body;
}

TEST_F(RequestTest, RefererAcceptAndHttp10) {
  Open open = OpenServer();
  std::vector<std::string> accept = {"text/html", "image/png"};
  RequestHandle request;
  ASSERT_EQ(OpenRequest(*open.connection, "GET", "/echo", "HTTP/1.0", "http://ref/", accept,
                        kHttpRequestFlags | kFlagPragmaNoCache, &request),
            kOk);
  // The last line may lack its CR LF. The repeated name makes the second value replace the first,
  // so only "X-Added: 2" is expected in the echo.
  ASSERT_EQ(AddRequestHeaders(*request, "X-Added: 1\r\nX-Added: 2"), kOk);
  ASSERT_EQ(SendRequest(*request, "", ""), kOk);
  std::string body;
  ASSERT_EQ(ReadAll(*request, 4096, &body), kOk);
  EXPECT_EQ(body.rfind("GET /echo HTTP/1.0\r\n", 0), 0u) << body;
  EXPECT_NE(body.find("\r\nReferer: http://ref/\r\n"), std::string::npos) << body;
  // The entries of the list go out as one header, joined by a comma and a space.
  EXPECT_NE(body.find("\r\nAccept: text/html, image/png\r\n"), std::string::npos) << body;
  EXPECT_NE(body.find("\r\nPragma: no-cache\r\n"), std::string::npos) << body;
  EXPECT_NE(body.find("\r\nX-Added: 2\r\n"), std::string::npos) << body;
  EXPECT_EQ(body.find("X-Added: 1"), std::string::npos) << body;
}

TEST_F(RequestTest, NoAgentOrCredentialCanSplitTheRequest) {
  // Copied as it stands into a header line, this text would end that line and start a header of
  // its own, X-Injected.
  const std::string evil = "A\r\nX-Injected: 1";
  InternetOptions agent;
  agent.agent = evil;
  InternetHandle refused;
  EXPECT_EQ(OpenInternet(agent, &refused), kErrorInvalidParameter);
  // A CR or LF on its own is refused as well, since some receivers take either one as the end of a
  // line.
  for (const char* bad : {"A\rB", "A\nB"}) {
    agent.agent = bad;
    EXPECT_EQ(OpenInternet(agent, &refused), kErrorInvalidParameter) << bad;
  }

  // Credentials go out Base64-encoded, whatever they hold; the test server
  // stands in for the proxy, so its echo shows the proxy's credentials too.
  InternetOptions proxied;
  proxied.access = AccessMode::kNamedProxy;
  proxied.proxy = "127.0.0.1:" + std::to_string(server_->port());
  InternetHandle internet;
  ASSERT_EQ(OpenInternet(proxied, &internet), kOk);
  ConnectionHandle connection;
  // Unlike the agent, a name or password with line breaks is accepted here, because its encoded
  // form contains none.
  ASSERT_EQ(
      Connect(*internet, "127.0.0.1", server_->port(), Service::kHttp, evil, evil, &connection),
      kOk);
  RequestHandle request;
  ASSERT_EQ(OpenRequest(*connection, "GET", "/echo", "", "", {}, kHttpRequestFlags, &request), kOk);
  SetTimeouts(*request, {5000, 5000, 5000});
  EXPECT_EQ(SetOption(*request, Option::kProxyUsername, evil), kOk);
  EXPECT_EQ(SetOption(*request, Option::kProxyPassword, evil), kOk);
  ASSERT_EQ(SendRequest(*request, "", ""), kOk);
  std::string body;
  ASSERT_EQ(ReadAll(*request, 4096, &body), kOk);
  // Searched together with the CR LF before it, as the text does harm only at the start of a line.
  EXPECT_EQ(body.find("\r\nX-Injected"), std::string::npos) << body;
  EXPECT_NE(body.find("\r\nAuthorization: Basic "), std::string::npos) << body;
  EXPECT_NE(body.find("\r\nProxy-Authorization: Basic "), std::string::npos) << body;
}

TEST_F(RequestTest, BadArgumentsAreRefused) {
  Open open = OpenServer();
  RequestHandle request;
  // A space in the verb would shift the parts of the request line, and a line break in the object
  // would end it early, so both are refused at opening and nothing is sent.
  EXPECT_EQ(OpenRequest(*open.connection, "GE T", "/", "", "", {}, 0, &request),
            kErrorInvalidParameter);
  EXPECT_EQ(OpenRequest(*open.connection, "GET", "/a\r\nX: y", "", "", {}, 0, &request),
            kErrorInvalidUrl);
  EXPECT_EQ(OpenRequest(*open.connection, "GET", "/", "HTTP/2", "", {}, 0, &request),
            kErrorInvalidParameter);
  // The failed calls must leave the handle empty, so that a caller can test the handle as well as
  // the code.
  EXPECT_FALSE(request);
  // An empty verb is not an error, in contrast to a malformed one.
  ASSERT_EQ(OpenRequest(*open.connection, "", "/", "", "", {}, 0, &request), kOk);
  std::uint32_t status = 0;
  std::string text;
  std::size_t got = 0;
  char byte;
  // Before a send there is no response. The queries and the read report this as a wrong state, so
  // a caller cannot mistake it for a status of 0 or an empty body.
  EXPECT_EQ(QueryStatusCode(*request, &status), kErrorIncorrectHandleState);
  EXPECT_EQ(QueryInfo(*request, Info::kStatusText, &text), kErrorIncorrectHandleState);
  EXPECT_EQ(ReadFile(*request, &byte, 1, &got), kErrorIncorrectHandleState);
  // The headers are checked at the send, not when the request is opened: a line without a colon
  // and a name with a space are both refused.
  EXPECT_EQ(SendRequest(*request, "no colon here", ""), kErrorHttpInvalidHeader);
  EXPECT_EQ(SendRequest(*request, "Bad Name: x", ""), kErrorHttpInvalidHeader);
  // An option takes either a number or a text, and the wrong kind is refused instead of being
  // converted, even when the text "5" would read as a number.
  EXPECT_EQ(SetOption(*request, Option::kProxyUsername, 5u), kErrorInvalidOption);
  EXPECT_EQ(SetOption(*request, Option::kReceiveTimeout, "5"), kErrorInvalidOption);

  InternetHandle internet;
  ConnectionHandle connection;
  ASSERT_EQ(OpenInternet({}, &internet), kOk);
  EXPECT_EQ(Connect(*internet, "", 80, Service::kHttp, "", "", &connection), kErrorInvalidUrl);
  EXPECT_EQ(Connect(*internet, "a b", 80, Service::kHttp, "", "", &connection), kErrorInvalidUrl);
  EXPECT_EQ(Connect(*internet, "h/x", 80, Service::kHttp, "", "", &connection), kErrorInvalidUrl);
  InternetOptions named;
  // This mode needs a proxy name, and none is set here.
  named.access = AccessMode::kNamedProxy;
  EXPECT_EQ(OpenInternet(named, &internet), kErrorInvalidParameter);
}

TEST_F(RequestTest, HandlesMayBeClosedInAnyOrder) {
  Open open = OpenServer();
  RequestHandle request = Request(open, "/x?size=20000");
  // Connection and session are closed before the send, so the request itself has to keep alive
  // whatever it needs from them, such as host and port.
  open.connection.reset();
  open.internet.reset();
  ASSERT_EQ(SendRequest(*request, "", ""), kOk);
  std::string body;
  EXPECT_EQ(ReadAll(*request, 4096, &body), kOk);
  EXPECT_EQ(body, PatternBody(20000));
}

}  // namespace
}  // namespace kestrel::inet
