// StopWatcher: ends a command's network waits when its call is asked to stop
// (the instance is unloaded or the library is going away). A command whose
// request is stalled would otherwise wait for its receive time-out, longer
// than the unloading host waits for it.
//
// One watcher thread serves every watched command of the process: it looks
// at each watched call every few milliseconds while any is watched, and
// sleeps otherwise. A command costs a registration, not a thread.
#ifndef KESTREL_ENGINE_STOP_WATCHER_H_
#define KESTREL_ENGINE_STOP_WATCHER_H_

#include <functional>

#include "engine/http_session.h"

namespace kestrel::engine {

// Cancels every request the session has in use (and asks a running Read to
// abort), without closing the session's handles.
void CancelRequestsInUse(HttpSession& session);

class StopWatcher {
 public:
  // Watches `stopRequested` until destroyed; once it turns true the
  // session's requests in use are cancelled. Without a watcher thread the
  // command simply runs unwatched.
  StopWatcher(HttpSession& session, std::function<bool()> stopRequested);
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;
  // Returns once the watcher thread no longer looks at this call.
  ~StopWatcher();

  // For the watcher thread: checks the call once; true when it was stopped
  // (its requests are then cancelled and it needs no more looks).
  bool Check();

 private:
  HttpSession& session_;
  std::function<bool()> stopRequested_;
  bool watched_ = false;
};

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_STOP_WATCHER_H_
