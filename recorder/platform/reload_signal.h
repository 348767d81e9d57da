// The reload request from another program: the signal SIGUSR1 sent to this
// process. The handler only writes a byte to a pipe; the window's thread
// watches the pipe and does the reload there.
#ifndef TAPEWELL_PLATFORM_RELOAD_SIGNAL_H_
#define TAPEWELL_PLATFORM_RELOAD_SIGNAL_H_

#include <memory>

#include "platform/wake_pipe.h"

namespace tapewell {

class ReloadSignal {
 public:
  // Installs the handler; one instance at a time. On failure returns null and
  // sets `*error` to the system error code.
  static std::unique_ptr<ReloadSignal> Install(int* error);
  // Restores the previous handler.
  ~ReloadSignal();
  ReloadSignal(const ReloadSignal&) = delete;
  ReloadSignal& operator=(const ReloadSignal&) = delete;

  // Readable while requests wait.
  int fd() const { return pipe_.read_fd(); }
  // The number of requests received since the last call.
  int TakeRequests() { return pipe_.Drain(); }

 private:
  ReloadSignal() = default;
  WakePipe pipe_;
};

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_RELOAD_SIGNAL_H_
