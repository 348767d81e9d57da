// The engine's commands through the real libHTTP.so: loaded with dlopen,
// called with Dispatch and DispatchSync, notifications read from a
// socket-pair window as a host would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine_test_support.h"
#include "plugin_fixture.h"

namespace kestrel::engine {
namespace {

using kestrel::testing::Args;
using kestrel::testing::PatternBody;
using kestrel::testing::Received;
using kestrel::testing::Request;
using kestrel::testing::Utf8;

// Widens byte by byte, which gives the right text for ASCII input alone.
std::u16string U16(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Loads the plugin under the alias "web" and points it at the shared server before each test.
// TearDown stops and unloads that alias, so a test that unloads it has to load it again.
class EngineExportsTest : public kestrel::testing::PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    server_ = testing::SharedServer();
    ASSERT_NE(server_, nullptr);
    ASSERT_EQ(Load(u"web"), 0);
    Call(u"host", {{u"host", u"127.0.0.1"}});
    Call(u"port", {{u"port", U16(std::to_string(server_->port()))}});
  }
  void TearDown() override {
    Call(u"stop", {});
    Unload(u"web");
    PluginFixture::TearDown();
  }

  // A synchronous call; answers its code, the reply in `reply`.
  std::int32_t Call(const std::u16string& command, const Args& args,
                    std::u16string* reply = nullptr) {
    return DispatchSync(Request(u"web." + command, u"", args), reply);
  }
  // An asynchronous call whose result goes to `rc`; waits for the result
  // and answers every notification up to it.
  std::vector<Received> CallAsync(const std::u16string& command, const Args& args) {
    {
      // Old notifications go before the dispatch; otherwise an "rc" left from an earlier call
      // would end the wait at once.
      std::lock_guard<std::mutex> lock(mutex_);
      received_.clear();
    }
    EXPECT_EQ(Dispatch(Request(u"web." + command, u"rc", args)), 0);
    std::vector<Received> seen;
    // Each poll replaces the whole list, so it ends up with what came before the result as well.
    // If the wait runs out, the list lacks "rc" and the caller's checks show it.
    WaitUntil([&] {
      seen = Notifications();
      return std::any_of(seen.begin(), seen.end(),
                         [](const Received& r) { return r.variable == u"rc"; });
    });
    return seen;
  }
  // Keeps the order of arrival, which the progress checks depend on.
  static std::vector<std::string> ValuesOf(const std::vector<Received>& all,
                                           const std::u16string& variable) {
    std::vector<std::string> values;
    for (const Received& r : all) {
      if (r.variable == variable) values.push_back(Utf8(r.text));
    }
    return values;
  }

  kestrel::testing::HttpTestServer* server_ = nullptr;
  testing::TempDir dir_;
};

TEST_F(EngineExportsTest, ADownloadPostsProgressThenItsResult) {
  const std::string path = dir_.File("sub/download.bin");
  Call(u"resource", {{u"resource", u"/x?size=5000"}});
  Call(u"local", {{u"path", U16(path)}});
  Call(u"bufferSize", {{u"size", u"1000"}});
  ASSERT_EQ(Call(u"start", {{u"connectMode", u"direct"}}), 0);
  ASSERT_EQ(Call(u"setNotify", {{u"event", u"onProgress"}, {u"result", u"prog"}}), 0);
  std::vector<Received> seen = CallAsync(u"read", {});
  // 5000 bytes in pieces of 1000 give five counts, and the end of the Read posts the total once
  // more.
  EXPECT_EQ(ValuesOf(seen, u"prog"),
            (std::vector<std::string>{"1000", "2000", "3000", "4000", "5000", "5000"}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(Utf8(seen.back().variable), "rc");
  EXPECT_EQ(Utf8(seen.back().text), "0");
  EXPECT_EQ(testing::ReadWholeFile(path), PatternBody(5000));
  // Read once per session: 18 until Stop and Start.
  EXPECT_EQ(ValuesOf(CallAsync(u"read", {}), u"rc"), (std::vector<std::string>{"18"}));
}

TEST_F(EngineExportsTest, AsyncOnlyCommandsAreRefusedSynchronously) {
  // The session is started first, so that the refusal cannot come from a missing session.
  ASSERT_EQ(Call(u"start", {{u"connectMode", u"direct"}}), 0);
  for (const char16_t* command : {u"read", u"readChunk", u"getHeaders", u"getContentLength"}) {
    EXPECT_EQ(Call(command, {}), -5) << Utf8(command);
  }
}

TEST_F(EngineExportsTest, InspectionOutputsReachTheirVariablesBeforeTheResult) {
  Call(u"resource", {{u"resource", u"/x?size=321&reason=Fine"}});
  ASSERT_EQ(Call(u"start", {{u"connectMode", u"direct"}}), 0);
  std::vector<Received> seen = CallAsync(u"getContentLength", {{u"result", u"len"}});
  // Exactly two notifications, in this order: a script waiting for "rc" can then rely on "len"
  // being set.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(Utf8(seen[0].variable), "len");
  EXPECT_EQ(Utf8(seen[0].text), "321");
  EXPECT_EQ(Utf8(seen[1].text), "0");

  // The capital in "Result" is deliberate: argument names have to match whatever their case.
  seen = CallAsync(u"getHeaders", {{u"Result", u"hdr"}});
  ASSERT_EQ(ValuesOf(seen, u"hdr").size(), 1u);
  EXPECT_EQ(ValuesOf(seen, u"hdr")[0].rfind("HTTP/1.1 200 Fine\r\n", 0), 0u);

  std::u16string reply;
  ASSERT_EQ(Call(u"getLastResponse", {{u"result", u"code"}, {u"details", u"text"}}, &reply), 0);
  // Each output in the reply is the variable's name, the value's length in ten digits, then the
  // value: "code", "0000000003", "200".
  EXPECT_NE(Utf8(reply).find("code0000000003200"), std::string::npos) << Utf8(reply);
  EXPECT_NE(Utf8(reply).find("text0000000004Fine"), std::string::npos) << Utf8(reply);
}

TEST_F(EngineExportsTest, ChunksAndTheBufferThroughTheExports) {
  Call(u"resource", {{u"resource", u"/x?size=30"}});
  Call(u"bufferSize", {{u"size", u"16"}});
  ASSERT_EQ(Call(u"start", {{u"connectMode", u"direct"}}), 0);
  std::vector<std::string> counts;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> got =
        ValuesOf(CallAsync(u"readChunk", {{u"bytesTransferred", u"n"}}), u"n");
    counts.insert(counts.end(), got.begin(), got.end());
  }
  // 30 bytes with a buffer size of 16 come as 16, then 14; the 0 marks the end of the body and is
  // still a success.
  EXPECT_EQ(counts, (std::vector<std::string>{"16", "14", "0"}));
  std::u16string reply;
  ASSERT_EQ(Call(u"getBuffer", {{u"result", u"buf"}}, &reply), 0);
  // The buffer has to hold the chunks joined together, not just the last one.
  EXPECT_NE(Utf8(reply).find(PatternBody(30)), std::string::npos);
}

TEST_F(EngineExportsTest, StartCodesThroughTheExports) {
  ASSERT_EQ(Call(u"start", {}), 0);
  EXPECT_EQ(Call(u"start", {}), 21);
  // Without this Stop the next Start would answer 21 for a running session, and the check of the
  // protocol would not be reached.
  EXPECT_EQ(Call(u"stop", {}), 0);
  Call(u"protocol", {{u"protocol", u"gopher"}});
  EXPECT_EQ(Call(u"start", {}), 12);
  EXPECT_EQ(Call(u"setNotify", {{u"event", u"onLoad"}, {u"result", u"v"}}), 16);
}

TEST_F(EngineExportsTest, UnloadingEndsAStalledReadPromptly) {
  Call(u"resource", {{u"resource", u"/x?size=100&stall_after=10"}});
  // One whole piece arrives before the stall.
  Call(u"bufferSize", {{u"size", u"10"}});
  ASSERT_EQ(Call(u"start", {{u"connectMode", u"direct"}}), 0);
  ASSERT_EQ(Call(u"setNotify", {{u"event", u"onProgress"}, {u"result", u"prog"}}), 0);
  ASSERT_EQ(Dispatch(Request(u"web.read", u"rc", {})), 0);
  // The first progress value shows that the Read has its 10 bytes and is about to wait for more.
  // Unloading sooner could catch it before the stall.
  ASSERT_TRUE(WaitUntil([&] { return !Notifications().empty(); }));
  ASSERT_EQ(Unload(u"web"), 0);
  // The receive time-out is 30 s; the Read ends long before that.
  std::vector<Received> seen;
  EXPECT_TRUE(WaitUntil([&] {
    seen = Notifications();
    return !ValuesOf(seen, u"rc").empty();
  }));
  // The aborted Read still delivers its result after the unload: 19, with "-1" as the last
  // progress value.
  EXPECT_EQ(ValuesOf(seen, u"rc"), (std::vector<std::string>{"19"}));
  EXPECT_EQ(ValuesOf(seen, u"prog").back(), "-1");
  // Waits for the plugin's work to end, then loads the alias again for TearDown.
  EXPECT_TRUE(WaitIdle());
  ASSERT_EQ(Load(u"web"), 0);
}

TEST_F(EngineExportsTest, UnloadingOneInstanceEndsOnlyItsStalledReads) {
  // Two instances with a stalled Read each, watched at the same time: the
  // unload of one ends that Read only; the other ends at its own unload.
  ASSERT_EQ(Load(u"other"), 0);
  // Both instances notify the same window, so the alias is put into the variable names to tell
  // "web-prog" from "other-prog".
  for (const std::u16string alias : {u"web", u"other"}) {
    auto call = [&](const std::u16string& command, const Args& args) {
      return DispatchSync(Request(alias + u"." + command, u"", args), nullptr);
    };
    call(u"host", {{u"host", u"127.0.0.1"}});
    call(u"port", {{u"port", U16(std::to_string(server_->port()))}});
    call(u"resource", {{u"resource", u"/x?size=100&stall_after=10"}});
    call(u"bufferSize", {{u"size", u"10"}});
    ASSERT_EQ(call(u"setNotify", {{u"event", u"onProgress"}, {u"result", alias + u"-prog"}}), 0);
    ASSERT_EQ(call(u"start", {{u"connectMode", u"direct"}}), 0);
    ASSERT_EQ(Dispatch(Request(alias + u".read", alias + u"-rc", {})), 0);
  }
  // Both Reads must have reported before either instance is unloaded; otherwise an empty "web-rc"
  // below could just mean a Read that had not begun.
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<Received> seen = Notifications();
    return !ValuesOf(seen, u"web-prog").empty() && !ValuesOf(seen, u"other-prog").empty();
  }));
  ASSERT_EQ(Unload(u"other"), 0);
  std::vector<Received> seen;
  EXPECT_TRUE(WaitUntil([&] {
    seen = Notifications();
    return !ValuesOf(seen, u"other-rc").empty();
  }));
  EXPECT_EQ(ValuesOf(seen, u"other-rc"), (std::vector<std::string>{"19"}));
  // Looks at the same list in which "other-rc" was found, so it shows the state of the first Read
  // just after the other one ended.
  EXPECT_TRUE(ValuesOf(seen, u"web-rc").empty()) << "the other instance's Read ended too";
  ASSERT_EQ(Unload(u"web"), 0);
  EXPECT_TRUE(WaitUntil([&] {
    seen = Notifications();
    return !ValuesOf(seen, u"web-rc").empty();
  }));
  EXPECT_EQ(ValuesOf(seen, u"web-rc"), (std::vector<std::string>{"19"}));
  EXPECT_TRUE(WaitIdle());
  ASSERT_EQ(Load(u"web"), 0);
}

}  // namespace
}  // namespace kestrel::engine
