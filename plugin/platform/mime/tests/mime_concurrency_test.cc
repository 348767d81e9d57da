// Sniffing from several threads at once (each has its own libmagic cookie).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/mime/mime_sniff.h"

namespace kestrel::mime {
namespace {

// Six threads sniff 30 times each while a shared atomic counts wrong answers, which is read once
// all have joined.
TEST(MimeConcurrencyTest, ThreadsSniffAtTheSameTime) {
  const std::string gif = "GIF89a\x10\x00\x10\x00\x80\x00\x00";
  const std::string pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n";
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        // Threads 0 and 1 start on different data, and each thread switches between the two on
        // every pass.
        bool even = (i + t) % 2 == 0;
        // The name has no extension, so only the bytes can give the right type.
        std::string type = SniffMimeType("f", even ? gif : pdf);
        if (type != (even ? "image/gif" : "application/pdf")) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kestrel::mime
