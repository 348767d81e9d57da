/*
 * Runs a one-shot timer and event-handle watches through the messages of a message-only window. A
 * watch's thread waits for its event, posts a message and parks; Proc looks up the watch and Serve
 * runs its callback on the window's thread. Serve then either sets a short timer for another call
 * or rearms the parked thread. The waiting threads never touch watches_, which therefore has no
 * lock.
 */
#include "ui_win32/win32_window_loop.h"

#include <cstdint>
#include <utility>

namespace tapewell {
namespace {

constexpr wchar_t kClassName[] = L"TapewellLoop";
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kSignalledMessage = WM_APP + 1;

ATOM RegisterLoopClass() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;  // replaced per window once it exists
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  return RegisterClassW(&wc);
}

}  // namespace

Win32WindowLoop::Win32WindowLoop() {
  static const ATOM registered = RegisterLoopClass();
  (void)registered;
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) return;
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
}

Win32WindowLoop::~Win32WindowLoop() {
  while (!watches_.empty()) Unwatch(watches_.begin()->first);
  // Comes after the watches are gone, because ending each one kills a timer on this window.
  if (window_ != nullptr) DestroyWindow(window_);
}

void Win32WindowLoop::StartTimer(int ms, std::function<void()> fire) {
  fire_ = std::move(fire);
  // SetTimer with an id already in use replaces that timer, so a second call restarts the wait.
  timer_active_ = window_ != nullptr && SetTimer(window_, kTimerId, static_cast<UINT>(ms), nullptr);
}

void Win32WindowLoop::StopTimer() {
  if (timer_active_) KillTimer(window_, kTimerId);
  timer_active_ = false;
}

void Win32WindowLoop::OnTimer() {
  // KillTimer leaves a WM_TIMER that is already queued, so one can still arrive after StopTimer.
  if (!timer_active_) return;
  StopTimer();  // one-shot
  // Moved out first so that the callback can call StartTimer without overwriting the function
  // being run.
  std::function<void()> fire = std::move(fire_);
  fire_ = nullptr;
  if (fire) fire();
}

Win32WindowLoop::WatchEntry::WatchEntry(HWND w, int f, UINT_PTR t, std::function<void()> r)
    : window(w),
      fd(f),
      timer(t),
      ready(std::move(r)),
      stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      rearm(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (stop != nullptr && rearm != nullptr) thread = std::thread([this] { Wait(); });
}

Win32WindowLoop::WatchEntry::~WatchEntry() {
  if (stop != nullptr) SetEvent(stop);
  // The thread may still be waiting on both handles, so it must end before they are closed.
  if (thread.joinable()) thread.join();
  KillTimer(window, timer);
  if (stop != nullptr) CloseHandle(stop);
  if (rearm != nullptr) CloseHandle(rearm);
}

HANDLE Win32WindowLoop::WatchEntry::event() const {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd));
}

void Win32WindowLoop::WatchEntry::Wait() {
  const HANDLE signalled[2] = {stop, event()};
  const HANDLE rearmed[2] = {stop, rearm};
  // The lowest signalled index is returned, so with both set stop wins. A failed wait ends the
  // thread too.
  while (WaitForMultipleObjects(2, signalled, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    PostMessageW(window, kSignalledMessage, static_cast<WPARAM>(fd), 0);
    if (WaitForMultipleObjects(2, rearmed, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
  }
}

void Win32WindowLoop::Watch(int fd, std::function<void()> ready) {
  Unwatch(fd);
  if (window_ == nullptr) return;
  auto entry = std::make_unique<WatchEntry>(window_, fd, next_timer_++, std::move(ready));
  if (!entry->thread.joinable()) return;
  watches_[fd] = std::move(entry);
}

void Win32WindowLoop::Unwatch(int fd) {
  watches_.erase(fd);  // ends its thread and its timer
}

void Win32WindowLoop::Serve(WatchEntry& entry) {
  // Window timers repeat; left running, this one could call `ready` again from a modal loop inside
  // it.
  KillTimer(window_, entry.timer);
  // Copied, like fd, because the callback may call Unwatch and destroy entry while it runs.
  const std::function<void()> ready = entry.ready;
  const int fd = entry.fd;
  ready();
  // `ready` may have ended the watch.
  const auto it = watches_.find(fd);
  if (it == watches_.end() || it->second.get() != &entry) return;
  if (WaitForSingleObject(entry.event(), 0) == WAIT_OBJECT_0) {
    SetTimer(window_, entry.timer, USER_TIMER_MINIMUM, nullptr);  // more waits
  } else {
    SetEvent(entry.rearm);  // a later set wakes the thread again
  }
}

LRESULT CALLBACK Win32WindowLoop::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* loop = reinterpret_cast<Win32WindowLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (loop != nullptr) {
    if (message == WM_TIMER && wparam == kTimerId) {
      loop->OnTimer();
      return 0;
    }
    if (message == WM_TIMER || message == kSignalledMessage) {
      for (auto& [fd, entry] : loop->watches_) {
        const bool mine =
            message == WM_TIMER ? entry->timer == wparam : fd == static_cast<int>(wparam);
        if (mine) {
          loop->Serve(*entry);
          // Serve may have erased this element, so the loop must not advance from it.
          break;
        }
      }
      return 0;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace tapewell
