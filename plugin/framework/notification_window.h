// NotificationWindow: the window the host set through Plugin_Window, named
// (its identity taken) when set, and read whenever a notification is raised.
#ifndef KESTREL_FRAMEWORK_NOTIFICATION_WINDOW_H_
#define KESTREL_FRAMEWORK_NOTIFICATION_WINDOW_H_

#include <cstdint>
#include <mutex>

#include "platform/window/window.h"

namespace kestrel {

class NotificationWindow {
 public:
  void Set(std::int32_t number) {
    const platform::Window named = platform::NameWindow(number);
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = named;
  }
  platform::Window Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return window_;
  }
  std::int32_t Number() const { return Get().number; }

 private:
  mutable std::mutex mutex_;
  platform::Window window_;
};

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_NOTIFICATION_WINDOW_H_
