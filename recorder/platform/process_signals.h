// Signals from other programs, turned into events of the window's thread.
// SIGUSR1 is the reload request; SIGTERM, SIGINT and SIGHUP ask the window to
// close, so the recorder is stopped as when the user closes it. The handler
// only writes the signal's number to a pipe that the window's thread watches.
#ifndef TAPEWELL_PLATFORM_PROCESS_SIGNALS_H_
#define TAPEWELL_PLATFORM_PROCESS_SIGNALS_H_

#include <memory>

#include "platform/wake_pipe.h"

namespace tapewell {

class ProcessSignals {
 public:
  struct Requests {
    int reloads = 0;     // one per SIGUSR1 received
    bool close = false;  // SIGTERM, SIGINT or SIGHUP received
  };

  // Installs the handlers; one instance at a time. On failure returns null
  // and sets `*error` to the system error code.
  static std::unique_ptr<ProcessSignals> Install(int* error);
  // Restores the previous handlers.
  ~ProcessSignals();
  ProcessSignals(const ProcessSignals&) = delete;
  ProcessSignals& operator=(const ProcessSignals&) = delete;

  // Readable while requests wait.
  int fd() const { return pipe_.read_fd(); }
  // The requests received since the last call.
  Requests Take() const;

 private:
  ProcessSignals() = default;
  WakePipe pipe_;
};

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_PROCESS_SIGNALS_H_
