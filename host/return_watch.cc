// Return variables still due.
#include "return_watch.h"

#include <algorithm>

namespace kestrel::host {
namespace {

// Counts the reports that asynchronous calls still owe: Expect adds one per call, Observe takes
// one off for a matching notification, and AwaitAll blocks until none is left or the deadline
// passes.
constexpr auto kSpin = std::chrono::microseconds(100);

}  // namespace

void ReturnWatch::Expect(const std::u16string& variable) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++expected_[variable];
  ++outstanding_;
}

void ReturnWatch::Observe(const Notification& notification) {
  if (!notification.wellFormed) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = expected_.find(notification.variable);
  if (it == expected_.end()) return;  // an output or a progress value
  // The same variable may be expected several times, so its entry goes only with the last report
  // due; later values for it are then ignored.
  if (--it->second == 0) expected_.erase(it);
  if (--outstanding_ == 0) reported_.notify_all();
}

bool ReturnWatch::AwaitAll(Clock::time_point deadline) {
  const Clock::time_point spinUntil = std::min(deadline, Clock::now() + kSpin);
  while (outstanding_.load(std::memory_order_acquire) != 0 && Clock::now() < spinUntil) {
  }
  std::unique_lock<std::mutex> lock(mutex_);
  return reported_.wait_until(lock, deadline, [this] { return outstanding_ == 0; });
}

std::size_t ReturnWatch::Outstanding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outstanding_;
}

}  // namespace kestrel::host
