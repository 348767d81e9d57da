// What the controller needs from the window's event loop: a one-shot timer
// and a watch on a file descriptor. Callbacks run on the window's thread.
#ifndef TAPEWELL_CORE_WINDOW_LOOP_H_
#define TAPEWELL_CORE_WINDOW_LOOP_H_

#include <functional>

namespace tapewell {

class WindowLoop {
 public:
  virtual ~WindowLoop() = default;

  // Calls `fire` once, `ms` milliseconds from now, unless StopTimer() comes first.
  virtual void StartTimer(int ms, std::function<void()> fire) = 0;
  virtual void StopTimer() = 0;
  virtual bool TimerActive() const = 0;

  // Calls `ready` whenever `fd` is readable, until Unwatch(fd).
  virtual void Watch(int fd, std::function<void()> ready) = 0;
  virtual void Unwatch(int fd) = 0;
};

}  // namespace tapewell

#endif  // TAPEWELL_CORE_WINDOW_LOOP_H_
