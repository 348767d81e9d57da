// Helpers of the engine tests: one scriptable HTTP server for the whole test
// program, sessions aimed at it, and a recorder of progress values.
#ifndef KESTREL_ENGINE_TESTS_ENGINE_TEST_SUPPORT_H_
#define KESTREL_ENGINE_TESTS_ENGINE_TEST_SUPPORT_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/http_session.h"
#include "engine/transfer.h"
#include "platform/http/tests/servers/test_servers.h"
#include "support/wide_text.h"

namespace kestrel::engine::testing {

using kestrel::testing::HttpTestServer;
using kestrel::testing::ReadWholeFile;  // empty when missing
using kestrel::testing::TempDir;

// The plain HTTP test server, started on first use and stopped at exit.
// Fails the calling test when it cannot start.
HttpTestServer* SharedServer();

// A fresh session for 127.0.0.1:`port` (not started).
std::shared_ptr<HttpSession> SessionFor(std::uint16_t port);

// UTF-8 of a text, and a text from ASCII / UTF-8-free bytes.
std::string Narrow(const WideText& text);
WideText Wide(std::string_view ascii);

// Sets one configuration field of a session from ASCII.
void SetText(HttpSession& session, WideText HttpSession::*field, std::string_view value);

// Collects the progress values of a Read.
class ProgressLog {
 public:
  ReadCallbacks Callbacks();
  std::vector<std::string> Values() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> values_;
};

// Writes a whole file (the calling test fails when it cannot be created).
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace kestrel::engine::testing

#endif  // KESTREL_ENGINE_TESTS_ENGINE_TEST_SUPPORT_H_
