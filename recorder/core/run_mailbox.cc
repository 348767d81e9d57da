#include "core/run_mailbox.h"

#include <iterator>
#include <utility>

namespace tapewell {

void RunMailbox::Post(RunMessage message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(message));
  }
  wake_.Notify();
}

std::deque<RunMessage> RunMailbox::Take(std::size_t max) {
  std::deque<RunMessage> taken;
  std::lock_guard<std::mutex> lock(mutex_);
  if (messages_.size() <= max) {
    taken.swap(messages_);
  } else {
    const auto end = messages_.begin() + static_cast<std::ptrdiff_t>(max);
    taken.assign(std::make_move_iterator(messages_.begin()), std::make_move_iterator(end));
    messages_.erase(messages_.begin(), end);
  }
  // Drained under the lock and only once the queue is empty: a post after
  // this point wakes again, and a partial take leaves the pipe readable.
  if (messages_.empty()) wake_.Drain();
  return taken;
}

}  // namespace tapewell
