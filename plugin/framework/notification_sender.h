// NotificationSender: the process-wide queue of notifications and the one
// thread that delivers them to the host window, first in first out across
// all commands, each message answered before the next is sent.
#ifndef KESTREL_FRAMEWORK_NOTIFICATION_SENDER_H_
#define KESTREL_FRAMEWORK_NOTIFICATION_SENDER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/threads/threads.h"
#include "platform/window/window.h"
#include "support/wide_text.h"

namespace kestrel {

// How long the sender waits for the host. The host normally answers at once;
// an answer that does not come within the limit only ends the wait (the
// frame has been written and stays in order), so a hung host slows the
// sender down but never stops it.
inline constexpr int kAnswerWaitMilliseconds = 5000;
inline constexpr int kWriteWaitMilliseconds = 5000;
// Budget of the synchronous delivery at unload for all remaining messages.
inline constexpr int kDrainBudgetMilliseconds = 2000;

class NotificationSender {
 public:
  NotificationSender() = default;
  NotificationSender(const NotificationSender&) = delete;
  NotificationSender& operator=(const NotificationSender&) = delete;
  ~NotificationSender();

  // Starts the sender thread (10 attempts, 10 ms after each failure). False
  // when no thread could be created; the sender then stays not running and
  // every notification is discarded.
  bool Start();
  bool Running() const { return running_.load(std::memory_order_acquire); }

  // Queues the notification (variable, text) for `window`; discarded when
  // the sender is not running.
  void Raise(std::int32_t window, const WideText& variable, const WideText& text);

  // Notifications queued and not yet taken by the sender thread.
  std::int32_t Pending() const;

  // Ends the sender thread: it finishes (or abandons the wait of) the
  // message in hand and exits; queued messages stay queued.
  void Stop();
  // Delivers every queued message from the calling thread, in order, within
  // kDrainBudgetMilliseconds of waiting for answers and room in the socket.
  void Drain();

 private:
  struct Record {
    std::int32_t window = 0;
    WideText payload;
  };

  static void ThreadMain(void* self);
  void Run();

  std::atomic<bool> running_{false};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Record> queue_;
  bool stopRequested_ = false;
  platform::ThreadHandle thread_;
  platform::CancelSignal cancel_;
};

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_NOTIFICATION_SENDER_H_
