// StopSignal: how running commands learn that they should end early, and how
// the unloading thread waits for them to do so.
#ifndef KESTREL_FRAMEWORK_STOP_SIGNAL_H_
#define KESTREL_FRAMEWORK_STOP_SIGNAL_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestrel {

class StopSignal {
 public:
  // Wakes every WaitFor so that it re-checks its condition.
  void Notify() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++generation_;
    }
    changed_.notify_all();
  }

  // Waits until `condition()` holds or `milliseconds` have passed; returns
  // the last value of the condition. The condition is evaluated without the
  // signal's mutex, so it may take other locks.
  template <typename Condition>
  bool WaitFor(int milliseconds, Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      std::uint64_t seen;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen = generation_;
      }
      if (condition()) return true;
      std::unique_lock<std::mutex> lock(mutex_);
      if (!changed_.wait_until(lock, deadline, [&] { return generation_ != seen; })) {
        lock.unlock();
        return condition();
      }
    }
  }

  // Set while the library unloads: every running command is asked to stop.
  std::atomic<bool> libraryStopping{false};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;
};

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_STOP_SIGNAL_H_
