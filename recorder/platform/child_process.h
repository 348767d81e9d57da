// The recorder as a child process: started with three pipes in a session and
// process group of its own (no controlling terminal), ended by force together
// with everything it started, and never outliving this program (on POSIX
// systems it gets SIGKILL when the thread that started it ends). Of its
// standard error only the last bytes are kept. The reader thread owns the
// object; HasEnded(), Kill() and Interrupt() may come from the window's thread.
#ifndef TAPEWELL_PLATFORM_CHILD_PROCESS_H_
#define TAPEWELL_PLATFORM_CHILD_PROCESS_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wake_pipe.h"

namespace tapewell {

struct LaunchRequest {
  std::string executable;         // full path of the program
  std::vector<std::string> args;  // arguments after the program name
  std::string working_dir;
  // The same arguments as one command line, as Windows passes it on (there
  // `args` is not used); texts are UTF-8 there.
  std::string command_line;
};

class ChildProcess {
 public:
  // Starts the program. On failure returns null and sets `*error` to the
  // system error code (errno, or GetLastError() on Windows), for example
  // ENOENT or ERROR_FILE_NOT_FOUND when the file is missing.
  static std::unique_ptr<ChildProcess> Start(const LaunchRequest& launch, int* error);

  // Kills the child if it still runs, reaps it and closes the pipes.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }

  // Bytes waiting in the standard-output pipe, asked without blocking.
  std::size_t BytesWaiting() const;
  // Reads up to `max` bytes of standard output without blocking.
  std::string ReadOutput(std::size_t max);
  // True once the child has ended; reaps it the first time.
  bool HasEnded();
  // Waits until the child has ended and reaps it; used after Kill().
  void WaitEnded();
  // Sleeps for `time`, reading standard error as it arrives so the child
  // never blocks on it; returns early once Interrupt() has been called.
  void Pause(std::chrono::milliseconds time);
  // Reads what waits on standard error, then returns and forgets the last
  // kErrorTailBytes of it; for telling why a recorder ended.
  std::string TakeErrorTail();
  static constexpr std::size_t kErrorTailBytes = 4096;

  // Thread-safe. Terminates the child by force, and whatever it started
  // (SIGKILL to its process group; on Windows TerminateProcess with exit code
  // 0 and its job), unless it has already been reaped, so a reused process id
  // is never hit.
  void Kill();
  // Thread-safe. Ends the current Pause() and makes later ones return at once.
  void Interrupt();

 private:
  ChildProcess() = default;
  void DrainErrorOutput();  // into error_tail_, without blocking
  std::string error_tail_;  // the last bytes of standard error
#if defined(_WIN32)
  // Windows handles (HANDLE), kept as void* so that this header needs no
  // system header.
  void* process_ = nullptr;
  void* job_ = nullptr;        // kills the recorder and its children when closed
  void* interrupt_ = nullptr;  // manual-reset event set by Interrupt()
  void* stdin_write_ = nullptr;
  void* stdout_read_ = nullptr;
  void* stderr_read_ = nullptr;
  int pid_ = -1;
#else
  bool ReapLocked();

  int pid_ = -1;
  int stdin_fd_ = -1;  // kept open and never written
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  WakePipe wake_;
  std::mutex mutex_;  // guards reaped_ against Kill() racing the reaping
  bool reaped_ = false;
#endif
};

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_CHILD_PROCESS_H_
