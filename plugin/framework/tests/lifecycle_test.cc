// Instance and library lifecycle: replaced and unloaded aliases with running
// commands, library unload with a stuck command, a sender that never started.
#include <gtest/gtest.h>

#include <cstdlib>

#include "plugin_fixture.h"

namespace kestrel::testing {
namespace {

using LifecycleTest = PluginFixture;

TEST_F(LifecycleTest, ReplacingAnAliasStopsItsRunningCommandsOnly) {
  ASSERT_EQ(Load(u"a"), 0);
  ASSERT_EQ(Load(u"b"), 0);
  ASSERT_EQ(Dispatch(Request(u"a.wait", u"ra", {{u"ms", u"20000"}})), 0);
  ASSERT_EQ(Dispatch(Request(u"b.wait", u"rb", {{u"ms", u"300"}})), 0);
  ASSERT_TRUE(WaitUntil([&] { return Get(u"Plugin_Commands_Pending") == 2; }));
  // The old instance of "a" stays alive for its command, which is asked to
  // stop; the new one is usable at once.
  ASSERT_EQ(Load(u"A"), 0);
  std::u16string reply;
  EXPECT_EQ(DispatchSync(Request(u"a.echo", u"", {{u"text", u"new"}, {u"out", u"o"}}), &reply), 0);
  std::vector<Received> got = WaitForNotifications(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].variable, u"ra");
  EXPECT_EQ(got[0].text, u"1");  // stopped
  EXPECT_EQ(got[1].variable, u"rb");
  EXPECT_EQ(got[1].text, u"0");  // ran its full time
}

TEST_F(LifecycleTest, UnloadingTheLibraryWithAStuckCommandNeitherHangsNorCrashes) {
  ASSERT_EQ(Load(u"t"), 0);
  auto blocked = Hook<int (*)()>("KestrelTest_BlockedCommands");
  auto openGate = Hook<void (*)()>("KestrelTest_OpenGate");
  ASSERT_TRUE(blocked && openGate);
  ASSERT_EQ(Dispatch(Request(u"t.block", u"r")), 0);
  ASSERT_TRUE(WaitUntil([&] { return blocked() == 1; }));
  // The unload gives the stuck command its time, then returns; the core
  // library stays mapped for the command, which can still end later. What it
  // reports then is dropped.
  plugin_.Close();
  openGate();
  EXPECT_TRUE(WaitUntil([&] { return blocked() == 0; }));
  // The next load starts afresh.
  LoadLibrary();
  std::u16string aliases;
  Get(u"Plugin_Aliases", &aliases);
  EXPECT_EQ(aliases, u"");
  UnloadLibrary();
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(LifecycleTest, UnloadingTheLibraryDeliversQueuedNotifications) {
  ASSERT_EQ(Load(u"t"), 0);
  // A slow host and many notifications; unload as soon as the command has
  // ended: what is still queued is delivered, in order, before dlclose returns.
  handlerDelayMicroseconds_ = 2000;
  ASSERT_EQ(Dispatch(Request(u"t.count", u"done", {{u"variable", u"n"}, {u"count", u"200"}})), 0);
  ASSERT_TRUE(WaitUntil([&] { return Get(u"Plugin_Commands_Pending") == 0; }));
  EXPECT_GT(Get(u"Plugin_Messages_Pending"), 0);
  UnloadLibrary();
  std::vector<Received> got = Notifications();
  ASSERT_EQ(got.size(), 201u);
  for (std::size_t i = 0; i < 200; ++i) {
    std::string digits = std::to_string(i + 1);
    ASSERT_EQ(got[i].text, std::u16string(digits.begin(), digits.end()));
  }
  EXPECT_EQ(got[200].variable, u"done");
}

TEST_F(LifecycleTest, WithoutASenderThreadNotificationsAreDiscarded) {
  UnloadLibrary();
  // The test catalogue makes the next ten thread creations fail at load, all
  // of them the sender's.
  setenv("KESTREL_TEST_FAIL_THREADS", "10", 1);
  LoadLibrary();
  unsetenv("KESTREL_TEST_FAIL_THREADS");
  ASSERT_EQ(Load(u"t"), 0);
  EXPECT_EQ(Dispatch(Request(u"t.count", u"done", {{u"variable", u"n"}, {u"count", u"5"}})), 0);
  EXPECT_TRUE(WaitUntil([&] { return Get(u"Plugin_Commands_Pending") == 0; }));
  EXPECT_EQ(Get(u"Plugin_Messages_Pending"), 0);
  std::u16string reply;
  EXPECT_EQ(DispatchSync(Request(u"t.echo", u"", {{u"text", u"x"}, {u"out", u"o"}}), &reply), 0);
  EXPECT_EQ(reply,
            u"0000000002"
            u"0000000001o0000000001x");
  UnloadLibrary();
  EXPECT_TRUE(Notifications().empty());
}

}  // namespace
}  // namespace kestrel::testing
