// Commands that run at the same time on one session: Stop against a running
// Read, ReadChunk, GetHeaders and GetContentLength (they fail with their own
// codes, promptly, and never touch a closed handle), GetBuffer and setters
// beside a Read, and a mixed race of all of them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "engine/inspect.h"
#include "engine/lifecycle.h"
#include "engine/send_request.h"
#include "engine/transfer.h"
#include "engine_test_support.h"

namespace kestrel::engine {
namespace {

using kestrel::testing::PatternBody;
using testing::Narrow;
using testing::SessionFor;
using testing::SetText;
using testing::SharedServer;
using Clock = std::chrono::steady_clock;

// Gives each test a started session of its own on the shared server. TearDown stops it even where
// the test has done so already, so Stop has to accept a stopped session.
class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = SharedServer();
    ASSERT_NE(server_, nullptr);
    session_ = SessionFor(server_->port());
    // Long enough that only an interruption ends a stalled wait in time.
    session_->WithFields([&] { session_->receiveTimeout = 20000; });
    // The tests set the resource and buffer size after this Start, so they rely on the fields
    // being read when a command sends its request.
    ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  }
  void TearDown() override { Stop(*session_); }

  // Runs `command` on a thread, lets it block on the stalled server, stops
  // the session, and answers the command's code and how long it outlived
  // the Stop.
  template <typename F>
  std::pair<std::int32_t, Clock::duration> StopWhileRunning(F command) {
    std::atomic<std::int32_t> code{-100};
    std::thread worker([&] { code = command(); });
    // Gives the command time to reach its blocking wait; a Stop that came earlier would exercise a
    // different path. The clock is read before Stop, so the time Stop itself takes counts too.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point stopped = Clock::now();
    Stop(*session_);
    // The join comes before the code is loaded, so the worker has stored its result and no longer
    // uses the captured references.
    worker.join();
    return {code.load(), Clock::now() - stopped};
  }

  kestrel::testing::HttpTestServer* server_ = nullptr;
  std::shared_ptr<HttpSession> session_;
};

// Half of the 20 s receive time-out: a command that ends by time-out fails the check, while a slow
// machine still has room.
constexpr auto kPrompt = std::chrono::seconds(10);

TEST_F(ConcurrencyTest, StopInterruptsABlockedRead) {
  SetText(*session_, &HttpSession::resource, "/x?size=100&stall_after=10");
  testing::ProgressLog log;
  auto [code, late] = StopWhileRunning([&] { return Read(*session_, log.Callbacks()); });
  EXPECT_EQ(code, kCodeReadAborted);
  EXPECT_LT(late, kPrompt);
  // The session must hold no connection after the Stop, and the aborted Read must not have left
  // one behind.
  EXPECT_FALSE(CurrentConnection(*session_).connection);
}

TEST_F(ConcurrencyTest, StopInterruptsAReadThatIsStillSending) {
  SetText(*session_, &HttpSession::resource, "/x?stall_headers=1");
  testing::ProgressLog log;
  ASSERT_EQ(SetNotify(*session_, WideText(u"onProgress"), WideText(u"p")), 0);
  auto [code, late] = StopWhileRunning([&] { return Read(*session_, log.Callbacks()); });
  EXPECT_EQ(code, kCodeReadAborted);
  EXPECT_LT(late, kPrompt);
  // No body byte arrived before the Stop, so the abort's "-1" stands alone, with no count ahead of
  // it.
  EXPECT_EQ(log.Values(), (std::vector<std::string>{"-1"}));
}

TEST_F(ConcurrencyTest, StopFailsABlockedReadChunkWith14) {
  SetText(*session_, &HttpSession::resource, "/x?size=100&stall_after=10");
  // Matches the 10 bytes sent before the stall: the first ReadChunk fills its piece and returns,
  // and the second one blocks. A larger size would already block the first.
  session_->WriteField(session_->bufferSize, 10);
  std::int64_t bytes = 0;
  ASSERT_EQ(ReadChunk(*session_, &bytes), 0);
  ASSERT_EQ(bytes, 10);
  auto [code, late] = StopWhileRunning([&] { return ReadChunk(*session_, &bytes); });
  EXPECT_EQ(code, kCodeDownloadFailed);
  EXPECT_LT(late, kPrompt);
  // The interrupted call reports a failed download, but a call made after the Stop finds no
  // session and gets a different code.
  EXPECT_EQ(ReadChunk(*session_, &bytes), kCodeNotStarted);
}

TEST_F(ConcurrencyTest, StopFailsABlockedGetHeadersAndGetContentLength) {
  SetText(*session_, &HttpSession::resource, "/x?stall_headers=1");
  WideText out;
  auto [headersCode, late1] = StopWhileRunning([&] { return GetHeaders(*session_, &out); });
  EXPECT_EQ(headersCode, kCodeRequestFailed);
  EXPECT_LT(late1, kPrompt);

  // The helper has stopped the session, so the second half needs a Start of its own. The resource
  // is still set, as the fields outlast a Stop.
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  auto [lengthCode, late2] = StopWhileRunning([&] { return GetContentLength(*session_, &out); });
  EXPECT_EQ(lengthCode, kCodeRequestFailed);
  EXPECT_LT(late2, kPrompt);
}

TEST_F(ConcurrencyTest, AFailureAfterAStopDoesNotStopTheNextSession) {
  // The command fails because of the first Stop; by then a new session has
  // been started, which it must leave alone.
  SetText(*session_, &HttpSession::resource, "/x?stall_headers=1");
  WideText out;
  std::atomic<std::int32_t> code{-100};
  std::thread worker([&] { code = GetHeaders(*session_, &out); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Stop(*session_);
  // Start runs before the join on purpose: the worker may still be handling its failure while the
  // new connection is already in place.
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  worker.join();
  EXPECT_EQ(code.load(), kCodeRequestFailed);
  // Checked after the join, when the failed command can do no more harm. The request that follows
  // shows that the new connection also works.
  EXPECT_TRUE(CurrentConnection(*session_).connection);
  SetText(*session_, &HttpSession::resource, "/x?size=5");
  EXPECT_EQ(GetContentLength(*session_, &out), 0);
  EXPECT_EQ(Narrow(out), "5");
}

TEST_F(ConcurrencyTest, GetBufferAndSettersBesideAReadSeeWholeTexts) {
  const std::string body = PatternBody(300000);
  SetText(*session_, &HttpSession::resource, "/x?size=300000");
  // Small pieces make the Read long: 300000 bytes at 100 each are 3000 pieces, which gives the
  // other two loops time to overlap with it.
  session_->WriteField(session_->bufferSize, 100);
  testing::ProgressLog log;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    EXPECT_EQ(Read(*session_, log.Callbacks()), 0);
    done = true;
  });
  std::thread setter([&] {
    // The two header texts differ in length, so a half-written field would match neither of them
    // at the end. The size moves between 100 and 106.
    for (int i = 0; !done && i < 100000; ++i) {
      SetText(*session_, &HttpSession::headers, i % 2 ? "X-A: 1\r\n" : "X-Longer-Header: 22\r\n");
      session_->WriteField(session_->bufferSize, 100 + i % 7);
    }
  });
  std::size_t checks = 0;
  while (!done && checks < 100000) {
    const std::string seen = Narrow(GetBuffer(*session_));
    // Whatever the buffer holds midway must be a beginning of the body. An empty buffer passes
    // too, as it compares equal at length 0.
    ASSERT_EQ(body.compare(0, seen.size(), seen), 0) << "at " << seen.size();
    ++checks;
  }
  reader.join();
  setter.join();
  EXPECT_EQ(Narrow(GetBuffer(*session_)), body);
  const std::string headers = Narrow(session_->ReadField(session_->headers));
  EXPECT_TRUE(headers == "X-A: 1\r\n" || headers == "X-Longer-Header: 22\r\n");
}

TEST_F(ConcurrencyTest, MixedCommandsRacingStopAndStartEndWithTheirOwnCodes) {
  SetText(*session_, &HttpSession::resource, "/x?size=20000&piece=1000&piece_delay_ms=1");
  session_->WriteField(session_->bufferSize, 512);
  // The three sets list the codes each kind of command may return while Stop and Start run beside
  // it: 0 is ReadChunk, 1 the two header commands, 2 Read.
  const std::set<std::int32_t> chunkCodes{0, kCodeNotStarted, kCodeNoRequest, kCodeRequestFailed,
                                          kCodeDownloadFailed};
  const std::set<std::int32_t> requestCodes{0, kCodeNotStarted, kCodeNoRequest, kCodeRequestFailed,
                                            kCodeNoHeaders};
  const std::set<std::int32_t> readCodes{0,
                                         kCodeNoRequest,
                                         kCodeRequestFailed,
                                         kCodeDownloadFailed,
                                         kCodeReadRunning,
                                         kCodeReadCompleted,
                                         kCodeReadAborted};
  for (int round = 0; round < 12; ++round) {
    std::atomic<bool> stopping{false};
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<std::pair<int, std::int32_t>> codes;
    // Four of the five threads append here, so the vector needs the lock. The codes are compared
    // later, on the test's own thread after the joins, where no lock is needed.
    auto record = [&](int kind, std::int32_t code) {
      std::lock_guard<std::mutex> lock(mutex);
      codes.emplace_back(kind, code);
    };
    threads.emplace_back([&] {
      std::int64_t bytes = 0;
      for (int i = 0; i < 50 && !stopping; ++i) record(0, ReadChunk(*session_, &bytes));
    });
    threads.emplace_back([&] {
      WideText out;
      for (int i = 0; i < 5 && !stopping; ++i) record(1, GetHeaders(*session_, &out));
    });
    threads.emplace_back([&] {
      WideText out;
      for (int i = 0; i < 5 && !stopping; ++i) record(1, GetContentLength(*session_, &out));
    });
    threads.emplace_back([&] {
      testing::ProgressLog log;
      record(2, Read(*session_, log.Callbacks()));
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 200 && !stopping; ++i) (void)GetBuffer(*session_);
    });
    // Waits 0, 5, 10 or 15 ms, so that the Stop meets the threads at different stages; round 6
    // waits 5 * (6 % 4) = 10 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (round % 4)));
    Stop(*session_);
    // The commands are still running here, so they may meet the old session, the new one or none.
    // The flag is set after the second Stop to keep them busy through all three steps.
    Start(*session_, WideText(u"direct"));
    Stop(*session_);
    stopping = true;
    for (std::thread& t : threads) t.join();
    for (const auto& [kind, code] : codes) {
      const std::set<std::int32_t>& allowed =
          kind == 0 ? chunkCodes : (kind == 1 ? requestCodes : readCodes);
      EXPECT_TRUE(allowed.count(code)) << "round " << round << " kind " << kind << " code " << code;
    }
    // Puts the session back into a started state for the next round; the Start has to succeed once
    // no command is running.
    Stop(*session_);
    ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  }
}

}  // namespace
}  // namespace kestrel::engine
