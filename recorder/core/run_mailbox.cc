#include "core/run_mailbox.h"

#include <utility>

namespace tapewell {

void RunMailbox::Post(RunMessage message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(message));
  }
  wake_.Notify();
}

std::deque<RunMessage> RunMailbox::TakeAll() {
  wake_.Drain();  // before taking, so a later post always wakes again
  std::deque<RunMessage> taken;
  std::lock_guard<std::mutex> lock(mutex_);
  taken.swap(messages_);
  return taken;
}

}  // namespace tapewell
