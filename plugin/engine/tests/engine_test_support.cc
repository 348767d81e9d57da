/*
 * Supplies the engine tests with a shared server, sessions aimed at it, text conversion and a
 * progress recorder. The server is created once and used by all callers, whereas each session is
 * new and has to be started by the test. SetText widens its value and stores it through the
 * session's WriteField.
 */
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kestrel::engine::testing {

HttpTestServer* SharedServer() {
  // Initialised once, even with several threads calling. A failed start is remembered as null and
  // not tried again, so callers have to check the pointer.
  static HttpTestServer* server = [] {
    auto* s = new HttpTestServer();
    std::string error;
    if (!s->Start({}, &error)) {
      ADD_FAILURE() << "test server: " << error;
      delete s;
      return static_cast<HttpTestServer*>(nullptr);
    }
    return s;
  }();
  return server;
}

std::shared_ptr<HttpSession> SessionFor(std::uint16_t port) {
  std::shared_ptr<HttpSession> session = CreateHttpSession();
  session->WithFields([&] {
    session->host = WideText(u"127.0.0.1");
    session->port = port;
    session->portIsDefault = false;
  });
  return session;
}

// Encodes each 16-bit unit by itself: U+00E9 gives C3 A9, and U+20AC gives E2 82 AC.
std::string Narrow(const WideText& text) {
  std::string out;
  for (char16_t unit : text.View()) {
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
      out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return out;
}

WideText Wide(std::string_view ascii) {
  return WideText(ascii.data(), static_cast<int>(ascii.size()));
}

void SetText(HttpSession& session, WideText HttpSession::*field, std::string_view value) {
  session.WriteField(session.*field, Wide(value));
}

// The callback keeps a pointer to this log, so the log has to outlive the Read. It takes the lock
// because the Read may run on another thread.
ReadCallbacks ProgressLog::Callbacks() {
  ReadCallbacks callbacks;
  callbacks.notify = [this](const WideText&, const WideText& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(Narrow(text));
  };
  callbacks.stopRequested = [] { return false; };
  return callbacks;
}

std::vector<std::string> ProgressLog::Values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A fatal check leaves this function only; the calling test runs on, marked as failed.
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace kestrel::engine::testing
