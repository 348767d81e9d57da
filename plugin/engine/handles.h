// The handles a session holds, and how commands that run at the same time
// share them safely.
//
// Every handle is shared: a command that works with a handle takes its own
// reference, so Stop, which drops the session's references, never frees an
// object that another thread is still using. The objects themselves close
// when the last reference goes.
//
// Closing must still stop the commands that are using the handles: every
// request a command opens is registered with the session's HandleGuard for as
// long as the command uses it (a RequestLease). Stop takes the handles and the
// registered requests out of the session in one step and cancels those
// requests, so a send or read that is running returns at once with a
// cancellation, and the command fails with its own error code. A request can
// only be registered while the connection it was opened on is still the
// session's, so no request slips in after a Stop on a connection Stop has
// already dropped.
#ifndef KESTREL_ENGINE_HANDLES_H_
#define KESTREL_ENGINE_HANDLES_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/file/file.h"
#include "platform/http/inet.h"

namespace kestrel {

namespace engine {
class SessionRequest;
}

using InternetHandle = std::shared_ptr<inet::Internet>;
using ConnectHandle = std::shared_ptr<inet::Connection>;
using RequestHandle = std::shared_ptr<engine::SessionRequest>;
using LocalFileHandle = std::shared_ptr<file::File>;

namespace engine {

// One open request of a session. It is driven by one thread at a time (the
// drive lock serialises commands that share it, as successive ReadChunk calls
// do); Cancel may be called from any thread.
class SessionRequest {
 public:
  explicit SessionRequest(inet::RequestHandle request) : request_(std::move(request)) {}
  SessionRequest(const SessionRequest&) = delete;
  SessionRequest& operator=(const SessionRequest&) = delete;

  inet::Request& Get() { return *request_; }
  const inet::Request& Get() const { return *request_; }
  std::mutex& DriveLock() { return drive_; }

  // Makes the running and every later send or read of the request fail.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  inet::RequestHandle request_;
  std::atomic<bool> cancelled_{false};
  std::mutex drive_;
};

// The part of a session that coordinates its handles: a leaf lock for the
// handle fields and requestFlags, and the requests in use.
struct HandleGuard {
  std::mutex mutex;
  std::vector<std::weak_ptr<SessionRequest>> inUse;
  // The request of the running Read, which a Stop during that Read interrupts.
  std::weak_ptr<SessionRequest> readRequest;
};

}  // namespace engine
}  // namespace kestrel

#endif  // KESTREL_ENGINE_HANDLES_H_
