// kestrel-host end to end: the real binary loads libHTTP.so, runs a download
// script against the test server and draws the progress bar.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine_test_support.h"

namespace kestrel::engine {
namespace {

using kestrel::testing::PatternBody;
using kestrel::testing::RunCommand;

// Fetches the length before the download because the bar takes its total from that variable. Lines
// with "&" run in the background and name their result after "->"; each is followed by a wait so
// that the next command finds it finished.
TEST(HostDownload, AScriptedDownloadWithAProgressBar) {
  kestrel::testing::HttpTestServer* server = testing::SharedServer();
  ASSERT_NE(server, nullptr);
  testing::TempDir dir;
  const std::string target = dir.File("deep/er/file.bin");
  const std::string script = dir.File("session.txt");
  testing::WriteWholeFile(
      script,
      ":load web\n"
      "web.host host=127.0.0.1\n"
      "web.port port=" +
          std::to_string(server->port()) +
          "\n"
          "web.resource resource=\"/x?size=300000&piece=30000&piece_delay_ms=5\"\n"
          "web.local path=\"" +
          target +
          "\"\n"
          "web.bufferSize size=10000\n"
          "web.start connectMode=direct\n"
          "&web.getContentLength ->lengthResult result=length\n"
          ":wait 10000\n"
          "web.setNotify event=onProgress result=progress\n"
          "&web.read ->readResult\n"
          ":wait 10000\n"
          "web.stop\n");
  std::string output;
  // The 20 s cover the whole run. The server's own delays are small: 10 pieces of 30000 bytes at 5
  // ms each, about 50 ms.
  ASSERT_TRUE(RunCommand({KESTREL_HOST, "--progress", "progress", "--total-from", "length",
                          KESTREL_PLUGIN, "--script", script},
                         std::chrono::seconds(20), &output))
      << output;
  EXPECT_NE(output.find("! length = \"300000\""), std::string::npos) << output;
  EXPECT_NE(output.find("! readResult = \"0\""), std::string::npos) << output;
  // The values went to the bar, not to the notification lines.
  EXPECT_EQ(output.find("! progress"), std::string::npos) << output;
  // 300000 / 1024 is 292.97, shown as 293.0 KiB on both sides once the download is complete.
  EXPECT_NE(output.find("100%  293.0 KiB / 293.0 KiB"), std::string::npos) << output;
  EXPECT_NE(output.find("done: 293.0 KiB in"), std::string::npos) << output;
  EXPECT_EQ(testing::ReadWholeFile(target), PatternBody(300000));
}

// A buffer size of 1 turns the three bytes of "abc" into the values 1, 2 and 3, followed by the
// closing 3.
TEST(HostDownload, WithoutTheOptionEveryValueIsANotificationLine) {
  kestrel::testing::HttpTestServer* server = testing::SharedServer();
  ASSERT_NE(server, nullptr);
  std::string output;
  ASSERT_TRUE(RunCommand({KESTREL_HOST, KESTREL_PLUGIN, ":load web", "web.host host=127.0.0.1",
                          "web.port port=" + std::to_string(server->port()),
                          "web.resource resource=\"/x?body=abc\"", "web.bufferSize size=1",
                          "web.start connectMode=direct", "web.setNotify event=onProgress result=p",
                          "&web.read ->rc", ":wait 10000", "web.getBuffer result=b"},
                         std::chrono::seconds(20), &output))
      << output;
  const std::size_t first = output.find("! p = \"1\"");
  ASSERT_NE(first, std::string::npos) << output;
  // Searching from the first value onwards checks the order, and the newlines inside the text
  // require the last count, its repeat and the result to be adjacent lines.
  const std::size_t last = output.find("! p = \"3\"\n! p = \"3\"\n! rc = \"0\"", first);
  EXPECT_NE(last, std::string::npos) << output;
  EXPECT_NE(output.find("  b = \"abc\""), std::string::npos) << output;
}

}  // namespace
}  // namespace kestrel::engine
