// StopWatcher: ends a command's network waits when its call is asked to stop
// (the instance is unloaded or the library is going away). A command whose
// request is stalled would otherwise wait for its receive time-out, longer
// than the unloading host waits for it.
#ifndef KESTREL_ENGINE_STOP_WATCHER_H_
#define KESTREL_ENGINE_STOP_WATCHER_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/http_session.h"

namespace kestrel::engine {

// Cancels every request the session has in use (and asks a running Read to
// abort), without closing the session's handles.
void CancelRequestsInUse(HttpSession& session);

class StopWatcher {
 public:
  // Watches `stopRequested` (polled every few milliseconds) until destroyed.
  // Without a thread to watch on, the command simply runs unwatched.
  StopWatcher(HttpSession& session, std::function<bool()> stopRequested);
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;
  ~StopWatcher();

 private:
  void Watch();

  HttpSession& session_;
  std::function<bool()> stopRequested_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_STOP_WATCHER_H_
