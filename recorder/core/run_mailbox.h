// Hands what the reader threads produce to the window's thread, in order.
// Readers post; the window's thread watches fd() and takes everything.
#ifndef TAPEWELL_CORE_RUN_MAILBOX_H_
#define TAPEWELL_CORE_RUN_MAILBOX_H_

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
  std::string line;  // for kLine: one complete output line
};

class RunMailbox {
 public:
  bool ok() const { return wake_.ok(); }
  int error() const { return wake_.error(); }
  int fd() const { return wake_.read_fd(); }

  // Any thread.
  void Post(RunMessage message);
  // The window's thread: everything posted so far, oldest first.
  std::deque<RunMessage> TakeAll();

 private:
  std::mutex mutex_;
  std::deque<RunMessage> messages_;
  WakePipe wake_;
};

}  // namespace tapewell

#endif  // TAPEWELL_CORE_RUN_MAILBOX_H_
