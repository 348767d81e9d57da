// The notification queue and its sender thread.
#include "framework/notification_sender.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "framework/workers.h"
#include "kestrel/plugin_api.h"
#include "support/text_list.h"

namespace kestrel {
namespace {

void Deliver(std::int32_t window, const WideText& payload, const platform::SendLimits& limits) {
  // The outcome is not examined: a message that cannot be delivered is lost
  // and the sender goes on with the next.
  platform::SendCopyData(window, payload.Data(), static_cast<std::size_t>(payload.Length()),
                         limits);
}

}  // namespace

NotificationSender::~NotificationSender() {
  Stop();
}

bool NotificationSender::Start() {
  bool anyFailed = false;
  if (!CreateThreadWithRetries(&NotificationSender::ThreadMain, this, true, &thread_, &anyFailed)) {
    return false;
  }
  running_.store(true, std::memory_order_release);
  return true;
}

void NotificationSender::ThreadMain(void* self) {
  // Time-critical priority when the system allows it; refusal is harmless.
  platform::RaiseCurrentThreadToTimeCritical();
  static_cast<NotificationSender*>(self)->Run();
}

void NotificationSender::Run() {
  platform::SendLimits limits;
  limits.writeMilliseconds = kWriteWaitMilliseconds;
  limits.answerMilliseconds = kAnswerWaitMilliseconds;
  limits.cancelDescriptor = cancel_.Descriptor();
  for (;;) {
    Record record;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopRequested_ || !queue_.empty(); });
      if (stopRequested_) return;
      record = std::move(queue_.front());
      queue_.pop_front();
    }
    Deliver(record.window, record.payload, limits);
  }
}

void NotificationSender::Raise(std::int32_t window, const WideText& variable,
                               const WideText& text) {
  if (!Running()) return;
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
    stopRequested_ = true;
  }
  wake_.notify_all();
  cancel_.Raise();  // ends a wait for the host that is in progress
  platform::JoinThread(thread_);
}

void NotificationSender::Drain() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(kDrainBudgetMilliseconds);
  for (;;) {
    Record record;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      record = std::move(queue_.front());
      queue_.pop_front();
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    int budget = static_cast<int>(std::max<long long>(0, left.count()));
    platform::SendLimits limits;
    limits.writeMilliseconds = budget;
    limits.answerMilliseconds = budget;
    Deliver(record.window, record.payload, limits);
  }
}

}  // namespace kestrel
