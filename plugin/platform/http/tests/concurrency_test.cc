// Several threads at once: requests sharing one session and connection,
// HTTPS sessions side by side, and cancellation from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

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
using testing::ReadAll;
using Clock = std::chrono::steady_clock;

// Checks that parallel requests do not disturb each other and that a waiting call can be cancelled
// from another thread. The fixture starts a local server with one session and one connection, and
// Open makes requests on that shared connection. Worker threads count failures in atomics or store
// their status, and the main thread asserts on them after joining. The TLS test stands apart, with
// its own server and certificates.
class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start({}, &error)) << error;
    ASSERT_EQ(OpenInternet({}, &internet_), kOk);
    ASSERT_EQ(
        Connect(*internet_, "127.0.0.1", server_.port(), Service::kHttp, "", "", &connection_),
        kOk);
  }

  RequestHandle Open(const std::string& object) {
    RequestHandle request;
    // An ASSERT macro returns without a value and would not compile here, so a failure is recorded
    // and the caller may get an empty handle.
    EXPECT_EQ(OpenRequest(*connection_, "GET", object, "", "", {}, kHttpRequestFlags, &request),
              kOk);
    if (request) SetTimeouts(*request, {5000, 5000, 5000});
    return request;
  }

  // Members are destroyed in reverse order, so both handles close before the server goes away.
  HttpTestServer server_;
  InternetHandle internet_;
  ConnectionHandle connection_;
};

TEST_F(ConcurrencyTest, ThreadsShareOneConnectionHandle) {
  constexpr int kThreads = 8;
  constexpr int kRequestsEach = 12;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads are still running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        // Sizes run from 1000 to 8407 and never repeat, since 37 * 11 = 407 stays below the step
        // of 1000. A body delivered to the wrong request therefore fails the comparison.
        std::size_t size = static_cast<std::size_t>(1000 * (t + 1) + 37 * i);
        std::string object = "/x?size=" + std::to_string(size);
        // Requests 1, 4, 7 and 10 are chunked and 2, 6 and 10 ask for a close, so number 10
        // combines both.
        if (i % 3 == 1) object += "&chunked=700";
        if (i % 4 == 2) object += "&close=1";
        RequestHandle request = Open(object);
        if (!request || SendRequest(*request, "", "") != kOk) {
          ++failures;
          continue;
        }
        std::string body;
        if (ReadAll(*request, 512 + static_cast<std::size_t>(t), &body) != kOk ||
            body != PatternBody(size)) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(ConcurrencyTest, CancelStopsAWaitingReadAndSend) {
  RequestHandle stalled_body = Open("/x?size=100&stall_after=10");
  RequestHandle stalled_headers = Open("/x?stall_headers=1");
  // This send succeeds because the headers arrive; only the body stalls, which leaves the reader
  // waiting.
  ASSERT_EQ(SendRequest(*stalled_body, "", ""), kOk);

  std::atomic<Status> read_status{kOk}, send_status{kOk};
  Clock::time_point start = Clock::now();
  std::thread reader([&] {
    std::string body;
    read_status = ReadAll(*stalled_body, 100, &body);
  });
  std::thread sender([&] { send_status = SendRequest(*stalled_headers, "", ""); });
  // Gives both threads time to reach their wait, so the cancellation meets calls in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  CancelRequest(*stalled_body);
  CancelRequest(*stalled_headers);
  reader.join();
  sender.join();
  EXPECT_EQ(read_status.load(), kErrorOperationCancelled);
  EXPECT_EQ(send_status.load(), kErrorOperationCancelled);
  // The limit is below the 5000 ms time-outs set in Open, so a call that merely timed out would
  // not pass.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  // Cancelled for good.
  char byte;
  std::size_t got = 0;
  EXPECT_EQ(ReadFile(*stalled_body, &byte, 1, &got), kErrorOperationCancelled);
  // The connection handle is still fine for other requests.
  RequestHandle fresh = Open("/x?body=ok");
  ASSERT_EQ(SendRequest(*fresh, "", ""), kOk);
  std::string body;
  EXPECT_EQ(ReadAll(*fresh, 10, &body), kOk);
  EXPECT_EQ(body, "ok");
}

TEST(ConcurrencyTlsTest, HttpsSessionsSideBySide) {
  kestrel::testing::TestCertificates certs;
  HttpTestServer server;
  std::string error;
  ASSERT_TRUE(certs.Create({"IP:127.0.0.1"}, &error)) << error;
  ASSERT_TRUE(server.Start({certs.cert_file(), certs.key_file()}, &error)) << error;
  ::setenv(kCaFileVariable, certs.ca_file().c_str(), 1);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // The environment variable is set before the first thread starts and removed after the last is
  // joined, since changing the environment while OpenInternet reads it would be a data race.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 4; ++i) {
        FetchPlan plan;
        plan.port = server.port();
        plan.object = "/x?size=20000";
        plan.flags = kHttpsRequestFlags;
        Fetched got = Fetch(plan);
        if (got.send != kOk || got.body != PatternBody(20000)) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ::unsetenv(kCaFileVariable);
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace kestrel::inet
