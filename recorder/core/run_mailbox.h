// Hands what the reader threads produce to the window's thread, in order.
// Readers post; the window's thread watches fd() and takes a bounded batch
// at a time, so that a flood of output never holds up its other events.
#ifndef TAPEWELL_CORE_RUN_MAILBOX_H_
#define TAPEWELL_CORE_RUN_MAILBOX_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/wake_pipe.h"

namespace tapewell {

struct RunMessage {
  enum class Kind { kLine, kEnded };
  std::uint64_t run = 0;  // which recorder run produced it
  Kind kind = Kind::kLine;
  // kLine: one complete output line. kEnded: the recorder's last output
  // lines (standard output, then standard error), each ended by a line feed.
  std::string line;
};

class RunMailbox {
 public:
  bool ok() const { return wake_.ok(); }
  int error() const { return wake_.error(); }
  int fd() const { return wake_.read_fd(); }

  // Any thread.
  void Post(RunMessage message);
  // The window's thread: up to `max` of the messages posted so far, oldest
  // first. fd() stays readable while more wait.
  std::deque<RunMessage> Take(std::size_t max);
  // The window's thread: everything posted so far, oldest first.
  std::deque<RunMessage> TakeAll() { return Take(static_cast<std::size_t>(-1)); }

 private:
  std::mutex mutex_;
  std::deque<RunMessage> messages_;
  WakePipe wake_;
};

}  // namespace tapewell

#endif  // TAPEWELL_CORE_RUN_MAILBOX_H_
