// The notification queue and its sender thread.
#include "framework/notification_sender.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/workers.h"
#include "kestrel/plugin_api.h"
#include "support/text_list.h"

namespace kestrel {

// Passes notifications from the raising threads to one sender thread through a queue guarded by
// mutex_. Raise packs and appends a record, Run takes one at a time and sends it outside the lock,
// and Deliver is shared with Drain. For a full shutdown, Stop comes first, then Drain sends what
// is left from the calling thread. Destruction only stops, so records still queued are dropped.
NotificationSender::~NotificationSender() {
  Stop();
}

// The running flag is set only once the thread exists; until then Raise discards. The thread
// receives a bare pointer to this object, which must outlive it, hence the join in Stop.
bool NotificationSender::Start() {
  bool anyFailed = false;
  if (!CreateThreadWithRetries(&NotificationSender::ThreadMain, this, &thread_, &anyFailed)) {
    return false;
  }
  running_.store(true, std::memory_order_release);
  return true;
}

void NotificationSender::ThreadMain(void* self) {
  platform::NameCurrentThread("kestrel-notify");
  // Ahead of the workers that fill the queue, within normal scheduling;
  // refusal is harmless.
  platform::RaiseCurrentThreadPriority();
  static_cast<NotificationSender*>(self)->Run();
}

// The wait limit takes effect once cancel_ is raised, so the same call serves normal running and
// unload.
platform::SendOutcome NotificationSender::Deliver(const Record& record) const {
  platform::SendLimits limits;
  limits.cancel = &cancel_;
  limits.cancelledWaitMilliseconds = kUnloadHostWaitMilliseconds;
  return platform::SendCopyData(record.window, record.payload.Data(),
                                static_cast<std::size_t>(record.payload.Length()), limits);
}

void NotificationSender::Run() {
  for (;;) {
    Record record;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopRequested_ || !queue_.empty(); });
      // Tested before the queue, so a stop leaves the remaining records for Drain.
      if (stopRequested_) return;
      record = std::move(queue_.front());
      queue_.pop_front();
    }
    // A message that cannot be delivered is lost and the sender goes on.
    Deliver(record);
  }
}

void NotificationSender::Raise(const platform::Window& window, const WideText& variable,
                               const WideText& text) {
  if (!Running()) return;
  // Packed before the lock is taken, which keeps the locked section to one append.
  WideText payload(kNotificationTag, static_cast<int>(kNotificationTagUnits));
  payload.Append(PackTextList(variable, text));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Record{window, std::move(payload)});
  }
  wake_.notify_one();
}

std::int32_t NotificationSender::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::int32_t>(queue_.size());
}

void NotificationSender::Stop() {
  running_.store(false, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that the sender cannot miss it between testing its condition and
    // going to sleep.
    stopRequested_ = true;
  }
  wake_.notify_all();
  // Must precede the join, which could otherwise last as long as the host takes to answer.
  cancel_.Raise();  // limits the waits of the message in hand
  platform::JoinThread(thread_);
}

// Meant to follow Stop: by then the sender thread no longer takes records, and the raised cancel
// signal limits each wait.
void NotificationSender::Drain() {
  auto sameWindow = [](const platform::Window& a, const platform::Window& b) {
    // The identity is compared too, so a number that now names a different window does not inherit
    // an earlier failure.
    return a.number == b.number && a.identity[0] == b.identity[0] && a.identity[1] == b.identity[1];
  };
  std::vector<platform::Window> failed;
  for (;;) {
    Record record;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      record = std::move(queue_.front());
      queue_.pop_front();
    }
    // Spares a wait for each further message to a failed window. With A1, B1, A2 queued and A1
    // failing, B1 is still sent and A2 is dropped.
    if (std::any_of(failed.begin(), failed.end(),
                    [&](const platform::Window& w) { return sameWindow(w, record.window); })) {
      continue;
    }
    switch (Deliver(record)) {
      case platform::SendOutcome::kFailed:
      case platform::SendOutcome::kAbandoned:
        failed.push_back(record.window);
        break;
      default:
        break;
    }
  }
}

}  // namespace kestrel
