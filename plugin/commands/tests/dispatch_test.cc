// Every registered command of libHTTP.so answers through DispatchSync and
// through Dispatch, with the same result code; outputs reach the host before
// the result code.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "commands/catalogue.h"
#include "host_window.h"
#include "plugin_client.h"
#include "test_files.h"

namespace kestrel::commands {
namespace {

using testing::Argument;
using testing::PluginClient;

// One row drives both routes, so `code` must hold for the synchronous and the asynchronous call
// alike. An empty `output` switches the output checks off: getDefaultBrowser names a variable, but
// its text is left unchecked.
struct DispatchCase {
  std::u16string command;
  std::vector<Argument> arguments;
  std::int32_t code;
  std::u16string output;  // what the OUT parameter "result" receives, if the command has one
};

// One call per command of this folder.
const DispatchCase kCases[] = {
    {u"authPswd", {{u"password", u"p"}}, 0, u""},
    {u"authUser", {{u"userID", u"u"}}, 0, u""},
    {u"bufferSize", {{u"size", u"0"}}, 2, u""},
    {u"getDefaultBrowser", {{u"result", u"out"}}, 0, u""},
    {u"getDefaultProxyPort", {{u"result", u"out"}}, 0, u"3128"},
    {u"getDefaultProxyServer", {{u"result", u"out"}}, 0, u"proxy.example"},
    {u"headers", {{u"headers", u"X: 1\n"}}, 0, u""},
    {u"host", {{u"host", u"example.org"}}, 0, u""},
    {u"local", {{u"path", u"/tmp/x"}}, 0, u""},
    {u"method", {{u"method", u"post"}}, 0, u""},
    {u"port", {{u"port", u"8080"}}, 0, u""},
    {u"protocol", {{u"protocol", u"https"}}, 0, u""},
    {u"proxyPort", {{u"port", u"3128"}}, 0, u""},
    {u"proxyPswd", {{u"password", u"p"}}, 0, u""},
    {u"proxyServer", {{u"server", u"proxy"}}, 0, u""},
    {u"proxyUser", {{u"userID", u"u"}}, 0, u""},
    {u"request", {{u"data", u"a=1"}}, 0, u""},
    {u"inputFile", {{u"name", u"f"}, {u"path", u"/tmp/f"}}, 0, u""},
    {u"resource", {{u"resource", u"/"}}, 0, u""},
    {u"autoEncodeResource", {{u"flag", u"true"}}, 0, u""},
    {u"setOption", {{u"option", u"timeout"}, {u"value", u"1"}}, 25, u""},
    {u"userAgent", {{u"userAgent", u"Agent"}}, 0, u""},
};

// Notifications received by the host window, in order.
class Inbox {
 public:
  // Runs as the window's callback, possibly while the test is blocked in Until, so both sides take
  // the lock.
  void Add(const host::Notification& n) {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.emplace_back(n.variable, n.text);
    changed_.notify_all();
  }
  // Waits (bounded) until `variable` has been reported; everything received
  // up to and including it is handed back and removed.
  std::vector<std::pair<std::u16string, std::u16string>> Until(const std::u16string& variable) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<std::pair<std::u16string, std::u16string>> out;
    // The predicate scans what has already arrived, so a notification that came before this call
    // is found without waiting.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const auto& r : received_) {
        if (r.first == variable) return true;
      }
      return false;
    });
    // After a timeout the loop finds no match and drains the whole list. The caller then gets an
    // empty vector, or one whose last entry is not `variable`, and must check for both.
    while (!received_.empty()) {
      out.push_back(received_.front());
      received_.erase(received_.begin());
      // Stops after the match has been moved over; later entries stay queued for the next call.
      if (out.back().first == variable) break;
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::u16string, std::u16string>> received_;
};

// Copying char by char is enough because a decimal number holds only ASCII digits and a minus
// sign.
std::u16string Decimal(std::int32_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

TEST(Dispatch, EveryRegisteredCommandAnswersThroughBothExports) {
  testing::TempFolder folder;
  // Supplies the proxy values the table expects: "proxy.example:3128" is reported as server
  // "proxy.example" and port "3128". Declared after the folder and before the library, so on
  // leaving the test the library goes first, then the scope, then the file's folder.
  const testing::RegistryScope scope(folder.Write(
      "registry.reg",
      testing::RegistryFile("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                            "Internet Settings]\r\n\"ProxyEnable\"=dword:1\r\n"
                            "\"ProxyServer\"=\"proxy.example:3128\"\r\n")));
  testing::LoadedLibrary library(KESTREL_PLUGIN_LIBRARY);
  ASSERT_TRUE(library.IsOpen()) << library.Error();
  PluginClient client(library.exports());

  // Every case names a registered command (the engine's commands, which
  // need a server, are exercised by the engine's tests).
  for (const DispatchCase& c : kCases) {
    bool registered = false;
    for (const CatalogueRow& row : kCatalogueRows) {
      std::u16string published(row.name);
      // Adding 32 turns an ASCII capital into its small letter, 'A' (65) into 'a' (97). It relies
      // on catalogue names starting with a capital.
      published[0] = static_cast<char16_t>(published[0] + 32);
      // A row without an entry does not count as registered, even when its name matches.
      registered = registered || (published == c.command && row.entry != nullptr);
    }
    EXPECT_TRUE(registered) << std::string(c.command.begin(), c.command.end());
  }

  // Must be declared before the window, whose callback holds a reference to it: if an assertion
  // leaves the test early, the window is destroyed first.
  Inbox inbox;
  host::HostWindow window;
  std::string error;
  ASSERT_TRUE(window.Open([&](const host::Notification& n) { inbox.Add(n); }, &error)) << error;
  const std::u16string windowText = Decimal(window.WindowValue());
  SysString windowValue =
      SysAllocStringLen(windowText.data(), static_cast<std::uint32_t>(windowText.size()));
  // The plug-in learns the window as decimal text. This comes before the first Dispatch, since the
  // asynchronous answers are read from that window. The string stays the test's own and is freed
  // after the call.
  ASSERT_EQ(library.exports().set(u"Plugin_Window", windowValue), 0);
  SysFreeString(windowValue);
  ASSERT_EQ(client.Load(u"d"), 0);

  for (const DispatchCase& c : kCases) {
    SCOPED_TRACE(std::string(c.command.begin(), c.command.end()));
    testing::Reply reply;
    EXPECT_EQ(client.CallSync(u"d", c.command, c.arguments, &reply), c.code);
    // "out" is the variable name the row passes in its `result` argument.
    if (!c.output.empty()) {
      EXPECT_EQ(PluginClient::Find(reply, u"out"), c.output);
    }

    // Asynchronously: the outputs, then the result code in the return variable.
    std::vector<std::u16string> items{u"done"};
    // The return variable comes first, then name and value in turn: the port row packs done, port,
    // 8080, and the request starts with "d.port,".
    for (const Argument& a : c.arguments) {
      items.push_back(a.first);
      items.push_back(a.second);
    }
    const std::u16string request = u"d." + c.command + u"," + testing::Pack(items);
    SysString text = SysAllocStringLen(request.data(), static_cast<std::uint32_t>(request.size()));
    // This 0 is Dispatch's own answer, not the command's: the bufferSize row expects 0 here too,
    // while its code 2 arrives later in "done".
    EXPECT_EQ(library.exports().dispatch(text), 0);
    SysFreeString(text);
    // Waiting for "done" before the next row keeps the notifications of two commands from mixing.
    const auto received = inbox.Until(u"done");
    // Must stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), std::make_pair(std::u16string(u"done"), Decimal(c.code)));
    if (!c.output.empty()) {
      // Exactly two notifications, the output and then the code; an extra or missing one fails
      // before front() is compared.
      ASSERT_EQ(received.size(), 2u);
      EXPECT_EQ(received.front(), std::make_pair(std::u16string(u"out"), c.output));
    }
  }
  EXPECT_EQ(client.Unload(u"d"), 0);
  window.Close();
}

}  // namespace
}  // namespace kestrel::commands
