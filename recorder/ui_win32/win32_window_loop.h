// The controller's event-loop needs, served by the Windows message loop of
// the window's thread: a one-shot timer and watches on event handles. Both
// arrive as messages to a message-only window of their own, so they keep
// coming while a modal loop (a message box, a moved window) runs.
//
// A watched event is level-triggered, like a readable pipe: `ready` is called
// again as long as the event stays set. The first call follows the signal at
// once; further ones come from a short timer, whose messages Windows delivers
// after input, painting and other timers, so a flood of work never crowds
// those out.
#ifndef TAPEWELL_UI_WIN32_WIN32_WINDOW_LOOP_H_
#define TAPEWELL_UI_WIN32_WIN32_WINDOW_LOOP_H_

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "core/window_loop.h"

namespace tapewell {

class Win32WindowLoop : public WindowLoop {
 public:
  Win32WindowLoop();  // check ok() afterwards
  ~Win32WindowLoop() override;
  Win32WindowLoop(const Win32WindowLoop&) = delete;
  Win32WindowLoop& operator=(const Win32WindowLoop&) = delete;

  bool ok() const { return window_ != nullptr; }

  void StartTimer(int ms, std::function<void()> fire) override;
  void StopTimer() override;
  bool TimerActive() const override { return timer_active_; }
  // `fd` is an event handle given as a number (see platform/wake_pipe_win.cc).
  void Watch(int fd, std::function<void()> ready) override;
  void Unwatch(int fd) override;

 private:
  // One thread per watch waits for the event to be set, tells the window's
  // thread, and waits again only once the window's thread has seen it unset.
  struct WatchEntry {
    WatchEntry(HWND window, int fd, UINT_PTR timer, std::function<void()> ready);
    ~WatchEntry();  // ends the thread
    void Wait();
    HANDLE event() const;

    const HWND window;
    const int fd;
    const UINT_PTR timer;  // the timer of the further calls
    const std::function<void()> ready;
    HANDLE stop = nullptr;   // manual-reset: ends the thread
    HANDLE rearm = nullptr;  // auto-reset: the event was seen unset, wait for it again
    std::thread thread;
  };

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void OnTimer();
  void Serve(WatchEntry& entry);

  HWND window_ = nullptr;
  bool timer_active_ = false;
  std::function<void()> fire_;
  std::map<int, std::unique_ptr<WatchEntry>> watches_;
  UINT_PTR next_timer_ = 100;  // ids of the watches' timers
};

}  // namespace tapewell

#endif  // TAPEWELL_UI_WIN32_WIN32_WINDOW_LOOP_H_
