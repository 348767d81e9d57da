// A pipe used to wake a thread or the window's event loop. Notify() is safe
// from any thread and from a signal handler.
#ifndef TAPEWELL_PLATFORM_WAKE_PIPE_H_
#define TAPEWELL_PLATFORM_WAKE_PIPE_H_

#include <string>

namespace tapewell {

class WakePipe {
 public:
  WakePipe();  // check ok() afterwards
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  bool ok() const { return read_fd_ >= 0; }
  int error() const { return error_; }
  // Becomes readable after Notify() until Drain().
  int read_fd() const { return read_fd_; }

  // Async-signal-safe; never blocks (a full pipe is already readable).
  void Notify(char byte = 1) const;
  // Reads everything waiting; returns how many notifications that was.
  int Drain() const;
  // Reads everything waiting and returns the bytes.
  std::string TakeBytes() const;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  int error_ = 0;
};

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_WAKE_PIPE_H_
