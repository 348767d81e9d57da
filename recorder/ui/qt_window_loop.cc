/*
 * Serves one single-shot timer and one read notifier per watched descriptor, with their callbacks
 * run from the Qt event loop.
 */
#include "ui/qt_window_loop.h"

#include <utility>

namespace tapewell {

QtWindowLoop::QtWindowLoop() {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    const std::function<void()> fire = fire_;  // the callback may restart the timer
    if (fire) fire();
  });
}

QtWindowLoop::~QtWindowLoop() = default;

void QtWindowLoop::StartTimer(int ms, std::function<void()> fire) {
  // A timeout still pending is replaced, callback and remaining time both.
  fire_ = std::move(fire);
  timer_.start(ms);
}

void QtWindowLoop::StopTimer() {
  timer_.stop();
}

bool QtWindowLoop::TimerActive() const {
  return timer_.isActive();
}

void QtWindowLoop::Watch(int fd, std::function<void()> ready) {
  auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated,
                   [ready = std::move(ready)] { ready(); });
  watches_[fd] = std::move(notifier);
}

void QtWindowLoop::Unwatch(int fd) {
  auto it = watches_.find(fd);
  if (it == watches_.end()) return;
  // Deletion waits for the event loop, so disabling stops further ready calls at once; release()
  // keeps erase() from deleting the notifier immediately.
  it->second->setEnabled(false);
  it->second.release()->deleteLater();  // may be inside its own signal
  watches_.erase(it);
}

}  // namespace tapewell
