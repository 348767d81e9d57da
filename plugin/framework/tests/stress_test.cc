// Eight host threads make mixed Dispatch and DispatchSync calls against four
// aliases; every notification must arrive exactly once, and each command's
// messages in order with its result code last.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packed_list.h"
#include "plugin_fixture.h"

#ifndef KESTREL_STRESS_CALLS
// Runs many overlapping calls and compares what each one should produce with what the window
// received. The worker threads record their expectations and failures in slots of their own, so
// they need no lock, and the main thread reads them only after joining. It then waits for the
// expected total, lets the plug-in go idle and checks every asynchronous command by its unique
// variable names.
#define KESTREL_STRESS_CALLS 10000
#endif

namespace kestrel::testing {
namespace {

constexpr int kThreads = 8;
constexpr int kCallsPerThread = KESTREL_STRESS_CALLS;
const std::u16string kAliases[] = {u"a", u"b", u"c", u"d"};

std::u16string Number(long long n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

class StressTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    for (const auto& alias : kAliases) ASSERT_EQ(Load(alias), 0);
  }
};

TEST_F(StressTest, EveryNotificationArrivesOnceAndInOrderPerCommand) {
  struct Expectation {
    int count = 0;        // progress messages 1..count, then the result
    std::u16string code;  // expected result text
  };
  std::vector<std::map<int, Expectation>> expected(kThreads);
  std::vector<int> syncFailures(kThreads, 0);

  auto work = [&](int t) {
    // One slot serves all synchronous calls of a thread, so later calls find the previous reply
    // still in it.
    SysText reply;
    for (int i = 0; i < kCallsPerThread; ++i) {
      const std::u16string alias = kAliases[(t + i) % 4];
      const std::u16string id = Number(t) + u"_" + Number(i);
      const int count = i % 4;  // 0 to 3 progress messages
      const std::u16string request = Request(alias + u".count", u"r" + id,
                                             {{u"variable", u"n" + id}, {u"count", Number(count)}});
      SysText r(request);
      if (i % 2 == 0) {
        std::int32_t rc = plugin_.Exports().dispatch(r.Get());
        // A refused call is still expected to send one message, its result, carrying the return
        // code and no progress.
        expected[t][i] = rc == 0 ? Expectation{count, u"0"} : Expectation{0, Number(rc)};
      } else {
        // Synchronous: its reports come back in the reply, never as messages.
        std::int32_t rc = plugin_.Exports().dispatchSync(r.Get(), reply.Slot());
        // Repeated reports to one variable leave only the last in the reply: for i = 3 the command
        // reports 1, 2, 3 and the reply holds the single pair ending in 3.
        std::u16string want = count == 0 ? u"0000000000" : host::Pack({u"n" + id, Number(count)});
        if (rc != 0 || reply.Text() != want) ++syncFailures[t];
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (auto& thread : threads) thread.join();

  std::size_t total = 0;
  for (const auto& perThread : expected) {
    // The extra one is the result message. Even i gives counts 0 and 2 in turn, so four accepted
    // calls yield 1 + 3 messages, and 10000 calls yield 10000 per thread.
    for (const auto& [i, e] : perThread) total += static_cast<std::size_t>(e.count) + 1;
  }
  std::vector<Received> got = WaitForNotifications(total);
  ASSERT_TRUE(WaitIdle());
  // Fetched again once idle, because the first wait ends as soon as the total is reached and would
  // miss a late duplicate.
  got = Notifications();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(syncFailures[t], 0) << "thread " << t;
  ASSERT_EQ(got.size(), total);

  // Group by command: texts of its progress variable and of its result.
  std::map<std::u16string, std::vector<std::pair<std::size_t, std::u16string>>> byVariable;
  // The index k keeps the arrival position, which lets progress and result be ordered across
  // different variables.
  for (std::size_t k = 0; k < got.size(); ++k)
    byVariable[got[k].variable].push_back({k, got[k].text});
  int bad = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (const auto& [i, e] : expected[t]) {
      const std::u16string id = Number(t) + u"_" + Number(i);
      // A variable that never arrived gets an empty list here and fails the size check. The second
      // lookup may insert too, but map references stay valid.
      const auto& progress = byVariable[u"n" + id];
      const auto& result = byVariable[u"r" + id];
      bool ok = progress.size() == static_cast<std::size_t>(e.count) && result.size() == 1 &&
                result[0].second == e.code;
      for (int k = 0; ok && k < e.count; ++k) {
        ok = progress[static_cast<std::size_t>(k)].second == Number(k + 1) &&
             progress[static_cast<std::size_t>(k)].first < result[0].first;
      }
      // Only the first five bad commands are printed, while bad goes on counting all of them.
      if (!ok && ++bad <= 5) ADD_FAILURE() << "command " << Utf8(id) << " misdelivered";
    }
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace kestrel::testing
