// NotificationSender: the process-wide queue of notifications and the one
// thread that delivers them to the host window, first in first out across
// all commands, each message written whole and answered before the next is
// sent, however long the host takes.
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

// Once the library unloads, each wait for the host (room for a frame, an
// answer) lasts at most this long; a host that does not take a message in
// that time loses it and the rest of its messages, and its channel is ended.
inline constexpr int kUnloadHostWaitMilliseconds = 1000;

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
  void Raise(const platform::Window& window, const WideText& variable, const WideText& text);

  // Notifications queued and not yet taken by the sender thread.
  std::int32_t Pending() const;

  // Library unload: notifications raised from now on are discarded, waits
  // for the host become limited (kUnloadHostWaitMilliseconds), and the
  // sender thread ends after the message in hand. Queued messages stay.
  void Stop();
  // Delivers every queued message from the calling thread, in order, with
  // the limits of the unload. Messages to a window that failed are dropped.
  void Drain();

 private:
  struct Record {
    platform::Window window;
    WideText payload;
  };

  static void ThreadMain(void* self);
  void Run();
  platform::SendOutcome Deliver(const Record& record) const;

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
