// The controller's event-loop needs, served by the Qt event loop of the
// window's thread.
#ifndef TAPEWELL_UI_QT_WINDOW_LOOP_H_
#define TAPEWELL_UI_QT_WINDOW_LOOP_H_

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "core/window_loop.h"

namespace tapewell {

class QtWindowLoop : public WindowLoop {
 public:
  QtWindowLoop();
  ~QtWindowLoop() override;

  void StartTimer(int ms, std::function<void()> fire) override;
  void StopTimer() override;
  bool TimerActive() const override;
  void Watch(int fd, std::function<void()> ready) override;
  void Unwatch(int fd) override;

 private:
  QTimer timer_;
  std::function<void()> fire_;
  std::map<int, std::unique_ptr<QSocketNotifier>> watches_;
};

}  // namespace tapewell

#endif  // TAPEWELL_UI_QT_WINDOW_LOOP_H_
