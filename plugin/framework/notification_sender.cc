// The notification queue and its sender thread.
#include "framework/notification_sender.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/workers.h"
#include "kestrel/plugin_api.h"
#include "support/text_list.h"

namespace kestrel {
namespace {

// A message that cannot be delivered is lost and the sender goes on.
platform::SendOutcome Deliver(std::int32_t window, const WideText& payload,
                              const platform::SendLimits& limits) {
  return platform::SendCopyData(window, payload.Data(), static_cast<std::size_t>(payload.Length()),
                                limits);
}

}  // namespace

NotificationSender::~NotificationSender() {
  Stop();
}

bool NotificationSender::Start() {
  bool anyFailed = false;
  if (!CreateThreadWithRetries(&NotificationSender::ThreadMain, this, &thread_, &anyFailed)) {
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
    if (Deliver(record.window, record.payload, limits) == platform::SendOutcome::kCancelled) {
      std::lock_guard<std::mutex> lock(mutex_);
      owedAnswer_ = record.window;
    }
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
  platform::SendLimits limits;
  limits.writeMilliseconds = kDrainAnswerMilliseconds;
  limits.answerMilliseconds = kDrainAnswerMilliseconds;
  std::vector<std::int32_t> failed;
  auto hung = [&] {
    limits.writeMilliseconds = 0;
    limits.answerMilliseconds = 0;
  };
  std::int32_t owed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    owed = std::exchange(owedAnswer_, 0);
  }
  if (owed != 0 && platform::AwaitAnswer(owed, limits) == platform::SendOutcome::kUnanswered) {
    hung();
  }
  for (;;) {
    Record record;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      record = std::move(queue_.front());
      queue_.pop_front();
    }
    if (std::find(failed.begin(), failed.end(), record.window) != failed.end()) continue;
    switch (Deliver(record.window, record.payload, limits)) {
      case platform::SendOutcome::kUnanswered:
        hung();
        break;
      case platform::SendOutcome::kFailed:
        failed.push_back(record.window);
        break;
      default:
        break;
    }
  }
}

}  // namespace kestrel
