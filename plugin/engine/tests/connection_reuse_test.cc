// Kept-alive connections across sessions: what Stop leaves idle serves the
// next session to the same server; two requests at once never share one.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "engine/inspect.h"
#include "engine/lifecycle.h"
#include "engine/transfer.h"
#include "engine_test_support.h"

namespace kestrel::engine {
namespace {

using testing::Narrow;
using testing::SessionFor;
using testing::SetText;
using testing::SharedServer;

// The server's number of the connection that answered GetHeaders.
std::string ConnectionOf(const std::string& headers) {
  const std::string name = "X-Connection: ";
  const std::size_t at = headers.find(name);
  if (at == std::string::npos) return "";
  return headers.substr(at + name.size(), headers.find("\r\n", at) - at - name.size());
}

// A whole session: Start, GetHeaders of `resource`, Stop.
std::string ConnectionOfSession(std::uint16_t port, std::string_view resource) {
  auto session = SessionFor(port);
  SetText(*session, &HttpSession::resource, resource);
  EXPECT_EQ(Start(*session, WideText(u"direct")), 0);
  WideText headers;
  EXPECT_EQ(GetHeaders(*session, &headers), 0);
  Stop(*session);
  return ConnectionOf(Narrow(headers));
}

TEST(ConnectionReuseTest, ASecondSessionToTheSameServerReusesTheConnection) {
  auto* server = SharedServer();
  ASSERT_NE(server, nullptr);
  const std::string first = ConnectionOfSession(server->port(), "/x");
  ASSERT_FALSE(first.empty());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ConnectionOfSession(server->port(), "/x"), first);
  // A whole download in between leaves it idle again.
  auto session = SessionFor(server->port());
  SetText(*session, &HttpSession::resource, "/x?body=abc");
  ASSERT_EQ(Start(*session, WideText(u"direct")), 0);
  EXPECT_EQ(Read(*session, ReadCallbacks{}), 0);
  Stop(*session);
  EXPECT_EQ(ConnectionOfSession(server->port(), "/x"), first);
}

TEST(ConnectionReuseTest, AConnectionBrokenWhileIdleIsNotHandedOut) {
  auto* server = SharedServer();
  ASSERT_NE(server, nullptr);
  // A complete response, then the server closes without having said so.
  const std::string broken = ConnectionOfSession(server->port(), "/x?drop_after=0");
  ASSERT_FALSE(broken.empty());
  const std::string next = ConnectionOfSession(server->port(), "/x");
  EXPECT_FALSE(next.empty());
  EXPECT_NE(next, broken);
}

TEST(ConnectionReuseTest, TwoRequestsAtOnceNeverShareAConnection) {
  auto* server = SharedServer();
  ASSERT_NE(server, nullptr);
  ConnectionOfSession(server->port(), "/x");  // one idle connection in the pool
  auto slow = [&] { return ConnectionOfSession(server->port(), "/x?delay_ms=300"); };
  std::future<std::string> a = std::async(std::launch::async, slow);
  std::future<std::string> b = std::async(std::launch::async, slow);
  const std::string first = a.get();
  const std::string second = b.get();
  EXPECT_FALSE(first.empty());
  EXPECT_FALSE(second.empty());
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace kestrel::engine
