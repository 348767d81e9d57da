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
// At unload the remaining messages are delivered from the unloading thread,
// each answer awaited up to this long; after one answer fails to come, the
// host is taken as hung and later frames are written without waiting.
inline constexpr int kDrainAnswerMilliseconds = 1000;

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
  // Delivers every queued message from the calling thread, in order (see
  // kDrainAnswerMilliseconds). Messages to a window that failed are dropped.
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
  // The window whose answer the sender thread stopped waiting for at Stop.
  std::int32_t owedAnswer_ = 0;
  platform::ThreadHandle thread_;
  platform::CancelSignal cancel_;
};

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_NOTIFICATION_SENDER_H_
