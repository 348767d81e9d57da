// The return variables of asynchronous calls that have not been reported
// yet. The plug-in reports every call's result code to its return variable
// last, after all of the call's outputs, so once every expected variable has
// been reported the script can go on without waiting for quiet.
#ifndef KESTREL_HOST_RETURN_WATCH_H_
#define KESTREL_HOST_RETURN_WATCH_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "host_window.h"

namespace kestrel::host {

class ReturnWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // Called before the call is dispatched, so that a fast report is not missed.
  void Expect(const std::u16string& variable);
  // Called on the window's reader thread after the notification was shown.
  void Observe(const Notification& notification);
  // Waits until every expected variable has been reported; false when the
  // deadline came first. Like the window's reader, it tries for a moment
  // before it sleeps: a report that is already on its way then costs no
  // wake-up of a sleeping thread.
  bool AwaitAll(Clock::time_point deadline);
  std::size_t Outstanding() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable reported_;
  std::map<std::u16string, std::size_t> expected_;  // variable -> reports still due
  std::atomic<std::size_t> outstanding_{0};
};

}  // namespace kestrel::host

#endif  // KESTREL_HOST_RETURN_WATCH_H_
