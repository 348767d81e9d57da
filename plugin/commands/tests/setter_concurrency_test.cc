// A setter running beside a command that reads the same field: the reader
// sees either the old or the new text, never a mix.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "in_process_plugin.h"

namespace kestrel::commands {
namespace {

TEST(SetterConcurrency, ReadersNeverSeeAHalfWrittenText) {
  testing::PluginClient client(testing::InProcessExports());
  ASSERT_EQ(client.Load(u"race"), 0);
  const std::shared_ptr<HttpSession> session = testing::SessionOf(u"race");
  ASSERT_NE(session, nullptr);
  const std::u16string a(300, u'a');
  const std::u16string b(700, u'b');

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done.load()) {
      const WideText host = session->ReadField(session->host);
      const std::u16string seen(host.View());
      if (!seen.empty() && seen != a && seen != b) bad.fetch_add(1);
      const std::int32_t port = session->ReadField(session->port);
      if (port != 80 && port != 8080) bad.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(client.CallSync(u"race", u"host", {{u"host", i % 2 ? a : b}}), 0);
    ASSERT_EQ(client.CallSync(u"race", u"port", {{u"port", i % 2 ? u"8080" : u"DEFAULT"}}), 0);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(client.Unload(u"race"), 0);
}

}  // namespace
}  // namespace kestrel::commands
