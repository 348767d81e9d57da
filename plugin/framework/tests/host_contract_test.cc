// The framework against a plain host (plain_host.h): whole frames for a slow
// reader, one answered frame at a time, the window's identity, the sender's
// scheduling, and what dlclose does with running commands.
//
// The plug-ins come from KESTREL_TEST_PLUGIN (test commands) and
// KESTREL_HTTP_PLUGIN (the real one); the environment variables of the same
// names override them, so the same tests can be run against another build.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "plain_host.h"
#ifdef KESTREL_HAVE_TEST_SERVERS
#include "platform/http/tests/servers/test_servers.h"
#endif

namespace kestrel::plain {
namespace {

using Clock = std::chrono::steady_clock;

std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string TestPlugin() {
  return Setting("KESTREL_TEST_PLUGIN", KESTREL_TEST_PLUGIN);
}
std::string TestCore() {
  return Setting("KESTREL_TEST_PLUGIN_CORE", KESTREL_TEST_PLUGIN_CORE);
}

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Whether anything arrives at `fd` within `milliseconds`.
bool Readable(int fd, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, milliseconds) > 0 && (p.revents & POLLIN) != 0;
}

// Puts an unrelated socket of the host at `number` (as a host that closed its
// window and opened something else would); returns its other end.
int ReuseNumber(int number) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
  if (fds[0] == number) return fds[1];  // the number is taken already
  if (fds[1] != number) {
    dup2(fds[1], number);
    close(fds[1]);
  }
  return fds[0];
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_.Open());
    std::string error;
    ASSERT_TRUE(plugin_.Open(TestPlugin(), &error)) << error;
    ASSERT_TRUE(PointAt(plugin_, window_));
    ASSERT_EQ(plugin_.OnLoad(u"t"), 0);
  }
  void TearDown() override {
    plugin_.Close();
    window_.Close();
  }

  Window window_;
  Plugin plugin_;
};

// --- Frames ----------------------------------------------------------------

TEST_F(HostTest, AHostThatPausesInsideABigFrameStillGetsItWhole) {
  // 4 MiB of payload; the host stops reading after 1 MiB for longer than any
  // patience a sender might have had, then reads on.
  window_.pauseAtPayloadByte = 1 << 20;
  window_.pauseMilliseconds = 5500;
  const int units = 2 << 20;
  ASSERT_EQ(plugin_.Dispatch(Request(u"t.echo", u"done",
                                     {{u"text", std::u16string(units, u'y')}, {u"out", u"b"}})),
            0);
  ASSERT_EQ(plugin_.Dispatch(Request(u"t.count", u"r", {{u"variable", u"n"}, {u"count", u"3"}})),
            0);
  EXPECT_TRUE(window_.WaitFor(6, 30000));
  EXPECT_FALSE(window_.Corrupt());
  // The two commands' messages may interleave; each command's are in order.
  std::vector<std::u16string> order;
  for (const Frame& frame : window_.Frames()) {
    if (frame.variable == u"b") {
      EXPECT_TRUE(frame.text.size() == static_cast<std::size_t>(units) &&
                  frame.text.find_first_not_of(u'y') == std::u16string::npos)
          << "the big frame arrived with " << frame.text.size() << " units";
      order.push_back(u"b");
    } else {
      order.push_back(frame.variable + u"=" + frame.text.substr(0, 16));
    }
  }
  auto at = [&](const std::u16string& item) {
    return std::find(order.begin(), order.end(), item) - order.begin();
  };
  ASSERT_EQ(order.size(), 6u);
  EXPECT_LT(at(u"b"), at(u"done=0"));
  EXPECT_LT(at(u"n=1"), at(u"n=2"));
  EXPECT_LT(at(u"n=2"), at(u"n=3"));
  EXPECT_LT(at(u"n=3"), at(u"r=0"));
  EXPECT_LT(at(u"r=0"), 6);
}

TEST_F(HostTest, TheNextFrameWaitsForTheAnswerHoweverLongItTakes) {
  window_.firstAnswerDelayMilliseconds = 5500;
  ASSERT_EQ(plugin_.Dispatch(Request(u"t.count", u"r", {{u"variable", u"n"}, {u"count", u"3"}})),
            0);
  EXPECT_TRUE(window_.WaitFor(4, 30000));
  std::vector<Frame> frames = window_.Frames();
  ASSERT_EQ(frames.size(), 4u);
  // Nothing of the second frame was written before the first was answered.
  EXPECT_EQ(frames[0].bytesWaitingAtAnswer, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[i].text, Digits(i + 1));
  EXPECT_EQ(frames[3].variable, u"r");
  EXPECT_FALSE(window_.Corrupt());
}

TEST_F(HostTest, TheUnloadEndsAFrameTheHostDoesNotTakeWithTheEndOfTheStream) {
  // The host stops reading inside a big frame and only reads on after the
  // unload: it must then find the end of the stream, not the rest of the
  // queue behind a frame cut short.
  window_.pauseAtPayloadByte = 1 << 20;
  window_.pauseMilliseconds = 3500;
  ASSERT_EQ(plugin_.Dispatch(Request(u"t.echo", u"",
                                     {{u"text", std::u16string(2 << 20, u'y')}, {u"out", u"b"}})),
            0);
  ASSERT_TRUE(WaitUntil([&] { return window_.Pausing(); }));
  ASSERT_EQ(plugin_.Dispatch(Request(u"t.count", u"r", {{u"variable", u"n"}, {u"count", u"2"}})),
            0);
  ASSERT_TRUE(WaitUntil([&] { return plugin_.Get(u"Plugin_Commands_Pending") == 0; }));
  const Clock::time_point start = Clock::now();
  plugin_.Close();
  EXPECT_LT(MillisecondsSince(start), 3000);
  EXPECT_TRUE(WaitUntil([&] { return window_.Ended(); }, 10000));
  EXPECT_FALSE(window_.Corrupt());
  EXPECT_EQ(window_.Count(), 0u);
}

// --- Window identity ---------------------------------------------------------

TEST_F(HostTest, AClosedWindowWhoseNumberIsReusedGetsNothing) {
  const int number = window_.Number();
  window_.Close();
  const int other = ReuseNumber(number);
  ASSERT_GE(other, 0);
  ASSERT_EQ(plugin_.Dispatch(Request(u"t.count", u"r", {{u"variable", u"n"}, {u"count", u"2"}})),
            0);
  EXPECT_TRUE(WaitUntil([&] {
    return plugin_.Get(u"Plugin_Commands_Pending") == 0 &&
           plugin_.Get(u"Plugin_Messages_Pending") == 0;
  }));
  EXPECT_FALSE(Readable(other, 300));
  close(number);
  close(other);
}

// --- The sender's scheduling ---------------------------------------------------

std::vector<pid_t> Threads() {
  std::vector<pid_t> tids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') tids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
    closedir(dir);
  }
  return tids;
}

std::string ThreadName(pid_t tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// CPU time of another thread of this process (Linux's per-thread CPU clock).
long long CpuMicroseconds(pid_t tid) {
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return -1;
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// CPU time of the plug-in's threads: all but this one and the window's.
std::map<pid_t, long long> PluginCpu(const Window& window) {
  std::map<pid_t, long long> used;
  for (pid_t tid : Threads()) {
    if (tid != gettid() && tid != window.ReaderThread()) used[tid] = CpuMicroseconds(tid);
  }
  return used;
}

TEST_F(HostTest, TheSenderUsesNormalSchedulingAndDoesNotSpinOnOneCpu) {
  ASSERT_EQ(plugin_.DispatchSync(Request(u"t.nothing", u"")), 0);
  for (pid_t tid : Threads()) EXPECT_EQ(sched_getscheduler(tid), SCHED_OTHER) << ThreadName(tid);
  // Every thread on one CPU; the host takes 200 us to answer, sleeping.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  for (pid_t tid : Threads()) sched_setaffinity(tid, sizeof one, &one);
  window_.answerDelayMicroseconds = 200;
  const int messages = 500;
  const std::map<pid_t, long long> before = PluginCpu(window_);
  ASSERT_EQ(plugin_.Dispatch(
                Request(u"t.count", u"", {{u"variable", u"n"}, {u"count", Digits(messages)}})),
            0);
  EXPECT_TRUE(window_.WaitFor(messages, 30000));
  long long used = 0;
  for (const auto& [tid, now] : PluginCpu(window_)) {
    auto it = before.find(tid);
    used += now - (it != before.end() ? it->second : 0);
  }
  for (pid_t tid : Threads()) sched_setaffinity(tid, sizeof saved, &saved);
  // Trying the socket again for 100 us per message would cost at least that.
  // (Measured well below that, also under ThreadSanitizer on a busy machine.)
  EXPECT_LT(used / messages, 70) << used << " us of CPU for " << messages << " messages";
}

TEST_F(HostTest, TheSenderStopsTryingWhenTheHostDoesNotAnswerAtOnce) {
  cpu_set_t usable;
  ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
  if (CPU_COUNT(&usable) < 2) GTEST_SKIP() << "needs two CPUs";
  ASSERT_EQ(plugin_.DispatchSync(Request(u"t.nothing", u"")), 0);
  pid_t sender = 0;
  for (pid_t tid : Threads()) {
    if (ThreadName(tid) == "kestrel-notify") sender = tid;
  }
  ASSERT_NE(sender, 0);
  // The host takes 300 us to answer, sleeping: every try for the answer runs
  // out, and trying each time would cost the sender 100 us of CPU a message
  // on top of the rest (measured: about 30 us a message without the tries,
  // 50 us under ThreadSanitizer).
  window_.answerDelayMicroseconds = 300;
  const int messages = 500;
  const long long before = CpuMicroseconds(sender);
  ASSERT_EQ(plugin_.Dispatch(
                Request(u"t.count", u"", {{u"variable", u"n"}, {u"count", Digits(messages)}})),
            0);
  EXPECT_TRUE(window_.WaitFor(messages, 30000));
  const long long used = CpuMicroseconds(sender) - before;
  EXPECT_LT(used / messages, 80) << used << " us of the sender's CPU for " << messages
                                 << " messages";
  EXPECT_FALSE(window_.Corrupt());
}

// --- Unload ----------------------------------------------------------------------

// What every unload must leave: dlclose returned within the unload's wait,
// nothing more is written to the old window's number (even once it names an
// unrelated socket), the core is gone, and the next dlopen starts afresh.
void ExpectCleanUnload(Plugin& plugin, Window& window, const std::string& path,
                       const std::string& core, long long closedInMilliseconds) {
  EXPECT_LT(closedInMilliseconds, 4000);
  const int number = window.Number();
  const std::size_t delivered = window.Count();
  window.Close();
  const int other = ReuseNumber(number);
  ASSERT_GE(other, 0);
  EXPECT_FALSE(Readable(other, 500)) << "a frame reached the reused window number";
  EXPECT_EQ(window.Frames().size(), delivered);
  EXPECT_FALSE(Mapped(core)) << core << " is still mapped";
  std::string error;
  ASSERT_TRUE(plugin.Open(path, &error)) << error;
  std::u16string aliases = u"?";
  EXPECT_EQ(plugin.Get(u"Plugin_Aliases", &aliases), 0);
  EXPECT_EQ(aliases, u"");
  EXPECT_EQ(plugin.Get(u"Plugin_Window"), 0);
  EXPECT_EQ(plugin.Get(u"Plugin_Commands_Pending"), 0);
  plugin.Close();
  close(number);
  close(other);
}

TEST_F(HostTest, UnloadingStopsAHundredRunningCommands) {
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(plugin_.Dispatch(Request(u"t.wait", u"r" + Digits(i), {{u"ms", u"60000"}})), 0);
  }
  ASSERT_TRUE(WaitUntil([&] { return plugin_.Get(u"Plugin_Commands_Pending") == 100; }));
  const Clock::time_point start = Clock::now();
  plugin_.Close();
  const long long took = MillisecondsSince(start);
  // Each was asked to stop, returned 1, and its result was delivered before
  // dlclose returned.
  std::vector<Frame> frames = window_.Frames();
  ASSERT_EQ(frames.size(), 100u);
  for (const Frame& frame : frames)
    EXPECT_EQ(frame.text, u"1") << std::string(frame.variable.begin(), frame.variable.end());
  ExpectCleanUnload(plugin_, window_, TestPlugin(), TestCore(), took);
}

TEST_F(HostTest, AStuckCommandKeepsTheCoreMappedAndTheUnloadReturns) {
  auto blocked = reinterpret_cast<int (*)()>(plugin_.Symbol("KestrelTest_BlockedCommands"));
  auto openGate = reinterpret_cast<void (*)()>(plugin_.Symbol("KestrelTest_OpenGate"));
  ASSERT_TRUE(blocked && openGate);
  ASSERT_EQ(plugin_.Dispatch(Request(u"t.block", u"r")), 0);
  ASSERT_TRUE(WaitUntil([&] { return blocked() == 1; }));
  const Clock::time_point start = Clock::now();
  plugin_.Close();
  const long long took = MillisecondsSince(start);
  EXPECT_GE(took, 1900);  // the stuck command was given its time
  EXPECT_LT(took, 4000);
  // The loader keeps the core for the stuck command: its code still runs.
  EXPECT_TRUE(Mapped(TestCore()));
  openGate();
  EXPECT_TRUE(WaitUntil([&] { return blocked() == 0; }));
  EXPECT_FALSE(Readable(window_.Number(), 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(window_.Count(), 0u) << "the late result reached the window";
  // A new load is fresh and works.
  std::string error;
  ASSERT_TRUE(plugin_.Open(TestPlugin(), &error)) << error;
  std::u16string aliases = u"?";
  plugin_.Get(u"Plugin_Aliases", &aliases);
  EXPECT_EQ(aliases, u"");
  ASSERT_EQ(plugin_.OnLoad(u"t"), 0);
  std::u16string reply;
  EXPECT_EQ(
      plugin_.DispatchSync(Request(u"t.echo", u"", {{u"text", u"x"}, {u"out", u"o"}}), &reply), 0);
  EXPECT_EQ(reply, Pack({u"o", u"x"}));
}

#ifdef KESTREL_HAVE_TEST_SERVERS

class DownloadUnloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new kestrel::testing::HttpTestServer;
    std::string error;
    if (!server_->Start({}, &error)) {
      delete server_;
      server_ = nullptr;
      FAIL() << error;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Starts web.read of `object` with progress notifications to p.
  void StartRead(const std::string& object) {
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(window_.Open());
    std::string error;
    ASSERT_TRUE(plugin_.Open(path_, &error)) << error;
    ASSERT_TRUE(PointAt(plugin_, window_));
    ASSERT_EQ(plugin_.OnLoad(u"web"), 0);
    const std::u16string port = Digits(server_->port());
    const std::u16string resource(object.begin(), object.end());
    const std::string file = dir_.File("download.bin");
    const std::vector<std::u16string> setup = {
        Request(u"web.host", u"", {{u"host", u"127.0.0.1"}}),
        Request(u"web.port", u"", {{u"port", port}}),
        Request(u"web.resource", u"", {{u"resource", resource}}),
        Request(u"web.local", u"", {{u"path", std::u16string(file.begin(), file.end())}}),
        Request(u"web.bufferSize", u"", {{u"size", u"8192"}}),
        Request(u"web.start", u""),
        Request(u"web.setNotify", u"", {{u"event", u"onProgress"}, {u"result", u"p"}})};
    for (const auto& request : setup) ASSERT_EQ(plugin_.DispatchSync(request), 0);
    ASSERT_EQ(plugin_.Dispatch(Request(u"web.read", u"done")), 0);
    ASSERT_TRUE(window_.WaitFor(1, 10000)) << "no progress";
  }

  void UnloadAndCheck() {
    const Clock::time_point start = Clock::now();
    plugin_.Close();
    const long long took = MillisecondsSince(start);
    std::vector<Frame> frames = window_.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().variable, u"done");  // the read's result came last
    ExpectCleanUnload(plugin_, window_, path_, core_, took);
  }

  static kestrel::testing::HttpTestServer* server_;
  kestrel::testing::TempDir dir_;
  std::string path_ = Setting("KESTREL_HTTP_PLUGIN", KESTREL_HTTP_PLUGIN);
  std::string core_ = Setting("KESTREL_HTTP_PLUGIN_CORE", KESTREL_HTTP_PLUGIN_CORE);
  Window window_;
  Plugin plugin_;
};

kestrel::testing::HttpTestServer* DownloadUnloadTest::server_ = nullptr;

TEST_F(DownloadUnloadTest, UnloadingStopsARunningDownload) {
  StartRead("/file?size=200000000&piece=16384&piece_delay_ms=5");
  ASSERT_TRUE(window_.WaitFor(5, 10000));
  UnloadAndCheck();
}

TEST_F(DownloadUnloadTest, UnloadingStopsAStalledRead) {
  StartRead("/file?size=10000000&stall_after=50000");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it stalls now
  UnloadAndCheck();
}

#endif  // KESTREL_HAVE_TEST_SERVERS

}  // namespace
}  // namespace kestrel::plain
