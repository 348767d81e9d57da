// Requests, replies, framework codes and notifications, through the real
// exports of the test plug-in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "packed_list.h"
#include "plugin_fixture.h"

namespace kestrel::testing {
namespace {

class DispatchTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ASSERT_EQ(Load(u"t"), 0);
  }

  // The pairs of a reply, as a list.
  static std::vector<std::u16string> Pairs(const std::u16string& reply) {
    std::vector<std::u16string> items;
    EXPECT_TRUE(host::Unpack(reply, 0, &items)) << Utf8(reply);
    return items;
  }

  // What Probe answers for the argument `name` given `args`.
  std::vector<std::u16string> ProbeArgument(const std::u16string& name, Args args) {
    args.push_back({u"name", name});
    args.push_back({u"value", u"v"});
    args.push_back({u"missing", u"m"});
    std::u16string reply;
    EXPECT_EQ(DispatchSync(Request(u"t.probe", u"", args), &reply), 0);
    return Pairs(reply);
  }
};

TEST_F(DispatchTest, ReplyHoldsEachVariableOnceNewestFirst) {
  std::u16string reply;
  EXPECT_EQ(DispatchSync(Request(u"t.sequence", u"r"), &reply), 0);
  EXPECT_EQ(reply,
            u"0000000004"
            u"0000000001v0000000001b"
            u"0000000001w0000000001c");
}

TEST_F(DispatchTest, ACommandThatReportsNothingRepliesWithAnEmptyList) {
  std::u16string reply;
  EXPECT_EQ(DispatchSync(Request(u"t.nothing", u"r"), &reply), 0);
  EXPECT_EQ(reply, u"0000000000");
  // The body's code is the result; the return variable gets nothing.
  EXPECT_EQ(DispatchSync(Request(u"t.echo", u"r", {{u"code", u"42"}}), &reply), 42);
  EXPECT_EQ(reply, u"0000000000");
}

TEST_F(DispatchTest, AliasAndCommandIgnoreCaseAndBlanks) {
  std::u16string reply;
  const std::u16string target[] = {u"t.echo", u"  T.ECHO", u"\t t .  Echo  ", u" t.eChO\n"};
  for (const std::u16string& t : target) {
    EXPECT_EQ(DispatchSync(Request(t, u"", {{u"text", u"x"}, {u"out", u"o"}}), &reply), 0)
        << Utf8(t);
    EXPECT_EQ(Pairs(reply), (std::vector<std::u16string>{u"o", u"x"})) << Utf8(t);
  }
  // White space before the packed list is skipped too.
  std::u16string request = u"t.echo, \t" + host::Pack({u"", u"text", u"y", u"out", u"o"});
  EXPECT_EQ(DispatchSync(request, &reply), 0);
  EXPECT_EQ(Pairs(reply), (std::vector<std::u16string>{u"o", u"y"}));
}

TEST_F(DispatchTest, ArgumentNamesIgnoreCaseAndTheLastRepeatWins) {
  std::u16string reply;
  EXPECT_EQ(DispatchSync(Request(u"t.echo", u"",
                                 {{u" TEXT ", u"first"}, {u"Out", u"o"}, {u"text", u"last"}}),
                         &reply),
            0);
  EXPECT_EQ(Pairs(reply), (std::vector<std::u16string>{u"o", u"last"}));
}

TEST_F(DispatchTest, DefaultsAndMissingArguments) {
  struct Case {
    std::u16string name;
    Args args;
    std::u16string value;
    std::u16string missing;
  };
  const Case cases[] = {
      {u"opt", {}, u"opt-default", u"0"},              // optional IN: its default
      {u"OPT", {{u"opt", u"given"}}, u"given", u"0"},  // passed
      {u"req", {}, u"<none>", u"1"},                   // required IN
      {u"outopt", {}, u"<none>", u"1"},                // OUT never has a default
      {u"undeclared", {}, u"<none>", u"1"},            // no such parameter
      {u"undeclared", {{u"Undeclared", u"kept"}}, u"kept", u"0"},
      {u"path", {}, u"", u"0"},  // optional with empty default
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> pairs = ProbeArgument(c.name, c.args);
    // Newest first: missing, then value.
    EXPECT_EQ(pairs, (std::vector<std::u16string>{u"m", c.missing, u"v", c.value})) << Utf8(c.name);
  }
}

TEST_F(DispatchTest, OutputsWithoutAVariableAreDropped) {
  std::u16string reply;
  // No "out" argument: SetOutput does nothing.
  EXPECT_EQ(DispatchSync(Request(u"t.echo", u"r", {{u"text", u"x"}}), &reply), 0);
  EXPECT_EQ(reply, u"0000000000");
  // An empty variable name drops the report as well.
  EXPECT_EQ(DispatchSync(Request(u"t.echo", u"r", {{u"text", u"x"}, {u"out", u""}}), &reply), 0);
  EXPECT_EQ(reply, u"0000000000");
}

TEST_F(DispatchTest, MonikersExpandInFilespecArgumentsOnly) {
  ASSERT_EQ(Set(u"Plugin_Moniker", host::Pack({u"base", u"/app", u"Deep", u"/srv/"})), 0);
  struct Case {
    std::u16string argument;
    std::u16string expanded;
  };
  // The separator is the platform's "/".
  const Case cases[] = {
      {u"base/x.txt", u"/app//x.txt"},   // index 5 is "x": a separator is added
      {u"base//x.txt", u"/app//x.txt"},  // index 5 is "/": none is added
      {u"BASE/x", u"/app//x"},           // names match ignoring case
      {u"bas", u"bas"},                  // shorter than the name
      {u"based", u"/app/d"},             // a plain prefix match
      {u"deep", u"/srv/"},               // the path ends with a separator
      {u"base\\x", u"/app/\\x"},         // a backslash is an ordinary unit here
      {u"other/x", u"other/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProbeArgument(u"path", {{u"path", c.argument}})[3], c.expanded) << Utf8(c.argument);
  }
  // A path ending with a separator never gets one added.
  ASSERT_EQ(Set(u"Plugin_Moniker", host::Pack({u"base", u"/app/"})), 0);
  EXPECT_EQ(ProbeArgument(u"path", {{u"path", u"base/x"}})[3], u"/app//x");
  EXPECT_EQ(ProbeArgument(u"path", {{u"path", u"basex"}})[3], u"/app/x");
  // Not a filespec parameter: unchanged.
  EXPECT_EQ(ProbeArgument(u"opt", {{u"opt", u"base/x"}})[3], u"base/x");
}

TEST_F(DispatchTest, MalformedRequestsStillParse) {
  struct Case {
    std::u16string request;
    std::int32_t sync;
  };
  const Case cases[] = {
      {u"", -2},                  // no alias
      {u"t", -3},                 // no "." : all alias, no command
      {u"t.echo", 0},             // no ",": no list at all
      {u".echo,", -2},            // empty alias
      {u"t.,", -3},               // empty command
      {u"t.echo,junk", 0},        // not a list: count 0
      {u"t.echo,0000000009", 0},  // declares more items than it holds
      {u"t.echo,000000000300000000", 0},
      {u"t.echo,-000000001", 0},
      {u"t.echo,00000000020000000001r9999999999", 0},
      {u"t.echo.x,", -3},  // the command is "echo.x"
      {std::u16string(u"t.ec\0ho,", 8), -3},
  };
  for (const Case& c : cases) {
    std::u16string reply = u"untouched";
    EXPECT_EQ(DispatchSync(c.request, &reply), c.sync) << Utf8(c.request);
  }
  // A null request is ignored by both exports.
  SysString reply = nullptr;
  EXPECT_EQ(plugin_.Exports().dispatchSync(nullptr, &reply), 0);
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(plugin_.Exports().dispatch(nullptr), 0);
}

TEST_F(DispatchTest, FrameworkCodesOfSynchronousCalls) {
  SysText slot(u"keep me");
  auto call = [&](const std::u16string& request) {
    SysText r(request);
    return plugin_.Exports().dispatchSync(r.Get(), slot.Slot());
  };
  EXPECT_EQ(call(Request(u"nobody.echo", u"r")), ERR_NO_SUCH_ALIAS);
  EXPECT_EQ(slot.Text(), u"keep me");
  EXPECT_EQ(call(Request(u"t.nosuch", u"r")), ERR_NO_SUCH_COMMAND);
  EXPECT_EQ(slot.Text(), u"keep me");
  EXPECT_EQ(call(Request(u"t.markup", u"r")), ERR_ASYNC_ONLY);  // async-only, with descriptor
  EXPECT_EQ(call(Request(u"t.bare", u"r")), ERR_ASYNC_ONLY);    // async-only, without
  EXPECT_EQ(slot.Text(), u"keep me");
  EXPECT_EQ(Get(u"Plugin_Commands_Pending"), 0);
  // An exception escaping the body: -1, outputs before it stay reported.
  EXPECT_EQ(call(Request(u"t.throw", u"r", {{u"out", u"o"}})), ERR_UNKNOWN_EXCEPTION);
  EXPECT_EQ(slot.Text(), host::Pack({u"o", u"before"}));
}

TEST_F(DispatchTest, FrameworkCodesOfAsynchronousCallsAreNotified) {
  EXPECT_EQ(Dispatch(Request(u"nobody.echo", u"r1")), 0);
  EXPECT_EQ(Dispatch(Request(u"t.nosuch", u"r2")), 0);
  EXPECT_EQ(Dispatch(Request(u"t.nosuch", u"")), 0);  // no return variable: no message
  EXPECT_EQ(Dispatch(Request(u"t.throw", u"r3", {{u"out", u"o"}})), 0);
  EXPECT_EQ(Dispatch(Request(u"t.bare", u"r4")), 0);  // async-only runs asynchronously
  std::vector<Received> got = WaitForNotifications(5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].variable, u"r1");
  EXPECT_EQ(got[0].text, u"-2");
  EXPECT_EQ(got[1].variable, u"r2");
  EXPECT_EQ(got[1].text, u"-3");
  // The two workers run concurrently; per command the output precedes the code.
  std::vector<Received> rest(got.begin() + 2, got.end());
  auto at = [&](const std::u16string& variable) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i].variable == variable) return static_cast<int>(i);
    }
    return -1;
  };
  ASSERT_GE(at(u"o"), 0);
  EXPECT_LT(at(u"o"), at(u"r3"));
  EXPECT_EQ(rest[static_cast<std::size_t>(at(u"r3"))].text, u"-1");
  EXPECT_EQ(rest[static_cast<std::size_t>(at(u"r4"))].text, u"0");
}

TEST_F(DispatchTest, NotificationsKeepQueueOrder) {
  // Outputs first, then the result code; one command's messages in order.
  EXPECT_EQ(Dispatch(Request(u"t.count", u"done", {{u"variable", u"n"}, {u"count", u"50"}})), 0);
  std::vector<Received> got = WaitForNotifications(51);
  ASSERT_EQ(got.size(), 51u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(got[static_cast<std::size_t>(i)].variable, u"n");
    std::string digits = std::to_string(i + 1);
    EXPECT_EQ(got[static_cast<std::size_t>(i)].text, std::u16string(digits.begin(), digits.end()));
  }
  EXPECT_EQ(got[50].variable, u"done");
  EXPECT_EQ(got[50].text, u"0");
}

TEST_F(DispatchTest, PendingCountsFollowRunningCommandsAndQueuedMessages) {
  EXPECT_EQ(Dispatch(Request(u"t.wait", u"a", {{u"ms", u"20000"}})), 0);
  EXPECT_EQ(Dispatch(Request(u"t.wait", u"b", {{u"ms", u"20000"}})), 0);
  std::u16string value;
  EXPECT_TRUE(WaitUntil([&] { return Get(u"Plugin_Commands_Pending", &value) == 2; }));
  EXPECT_EQ(value, u"2");
  // Unloading the alias asks both to stop; they end with 1 (stopped).
  EXPECT_EQ(Unload(u"t"), 0);
  std::vector<Received> got = WaitForNotifications(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, u"1");
  EXPECT_EQ(got[1].text, u"1");
  EXPECT_TRUE(WaitIdle());
}

TEST_F(DispatchTest, MessagesPendingCountsTheQueue) {
  // Point the plug-in at a socket nobody answers, queue messages, and watch
  // the count drop as the sender takes them (each waits for its answer).
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::string digits = std::to_string(fds[1]);
  ASSERT_EQ(Set(u"Plugin_Window", std::u16string(digits.begin(), digits.end())), 0);
  EXPECT_EQ(Dispatch(Request(u"t.count", u"", {{u"variable", u"n"}, {u"count", u"3"}})), 0);
  std::u16string value;
  EXPECT_TRUE(WaitUntil([&] { return Get(u"Plugin_Messages_Pending", &value) == 2; }));
  EXPECT_EQ(value, u"2");  // one is in the sender's hands, waiting for its answer
  // Answer the three frames.
  for (int i = 0; i < 3; ++i) {
    unsigned char header[16];
    ASSERT_EQ(read(fds[0], header, 16), 16);
    std::uint32_t bytes = header[12] | header[13] << 8 | header[14] << 16 | header[15] << 24;
    std::vector<unsigned char> payload(bytes);
    ASSERT_EQ(read(fds[0], payload.data(), bytes), static_cast<ssize_t>(bytes));
    ASSERT_EQ(write(fds[0], "\1\0\0\0", 4), 4);
  }
  EXPECT_TRUE(WaitIdle());
  // The last answer may still be on its way to the sender: the socket is
  // closed once the sender has moved on to a message to the real window.
  digits = std::to_string(window_.WindowValue());
  ASSERT_EQ(Set(u"Plugin_Window", std::u16string(digits.begin(), digits.end())), 0);
  EXPECT_EQ(Dispatch(Request(u"t.echo", u"after")), 0);
  std::vector<Received> got = WaitForNotifications(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].variable, u"after");
  EXPECT_TRUE(WaitIdle());
  close(fds[0]);
  close(fds[1]);
}

TEST_F(DispatchTest, NoWorkerThreadGivesResourceError) {
  auto fail = Hook<void (*)(int)>("KestrelTest_FailThreadCreations");
  ASSERT_NE(fail, nullptr);
  fail(10);
  std::u16string reply = u"old";
  EXPECT_EQ(DispatchSync(Request(u"t.echo", u"r", {{u"out", u"o"}}), &reply), ERR_RESOURCE);
  EXPECT_EQ(reply, u"0000000000");
  fail(10);
  EXPECT_EQ(Dispatch(Request(u"t.echo", u"r", {{u"out", u"o"}})), ERR_RESOURCE);
  std::vector<Received> got = WaitForNotifications(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].variable, u"r");
  EXPECT_EQ(got[0].text, u"-6");
  // Nine failures leave the tenth attempt, which succeeds.
  fail(9);
  EXPECT_EQ(DispatchSync(Request(u"t.echo", u"r", {{u"text", u"x"}, {u"out", u"o"}}), &reply), 0);
  EXPECT_EQ(reply, host::Pack({u"o", u"x"}));
  EXPECT_EQ(Get(u"Plugin_Commands_Pending"), 0);
}

TEST_F(DispatchTest, WindowThatIsNotASocketLosesMessages) {
  // A regular file must never be written to; 0, negative and closed numbers
  // lose the message as well.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string fileWindow = std::to_string(fileno(file));
  for (std::u16string window :
       {std::u16string(fileWindow.begin(), fileWindow.end()), std::u16string(u"0"),
        std::u16string(u"-3"), std::u16string(u"987654")}) {
    ASSERT_EQ(Set(u"Plugin_Window", window), 0);
    EXPECT_EQ(Dispatch(Request(u"t.echo", u"r")), 0);
    EXPECT_TRUE(WaitIdle());
  }
  EXPECT_EQ(std::ftell(file), 0);
  std::fseek(file, 0, SEEK_END);
  EXPECT_EQ(std::ftell(file), 0);
  std::fclose(file);
  // Nor a pipe, although it can be written to like a socket.
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_NONBLOCK), 0);
  std::string pipeWindow = std::to_string(pipeEnds[1]);
  ASSERT_EQ(Set(u"Plugin_Window", std::u16string(pipeWindow.begin(), pipeWindow.end())), 0);
  EXPECT_EQ(Dispatch(Request(u"t.echo", u"r")), 0);
  EXPECT_TRUE(WaitIdle());
  char byte;
  EXPECT_EQ(read(pipeEnds[0], &byte, 1), -1);  // nothing was written
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  // A broken channel: the host's end closed.
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  close(fds[0]);
  std::string digits = std::to_string(fds[1]);
  ASSERT_EQ(Set(u"Plugin_Window", std::u16string(digits.begin(), digits.end())), 0);
  EXPECT_EQ(Dispatch(Request(u"t.echo", u"r")), 0);
  EXPECT_TRUE(WaitIdle());
  // Back to the real window: the sender carries on.
  digits = std::to_string(window_.WindowValue());
  ASSERT_EQ(Set(u"Plugin_Window", std::u16string(digits.begin(), digits.end())), 0);
  EXPECT_EQ(Dispatch(Request(u"t.echo", u"after")), 0);
  std::vector<Received> got = WaitForNotifications(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].variable, u"after");
  // Closed only now: the sender was done with it once the next message came.
  close(fds[1]);
}

}  // namespace
}  // namespace kestrel::testing
