/*
 * Keeps a session's list of requests in use up to date, so that another thread can find and cancel
 * them. Register enters a request under the guard's mutex and Close takes it out again; a move
 * passes the entry on without touching the list. The list holds weak pointers, so it keeps no
 * request alive.
 */
#include "engine/request_lease.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/http/inet.h"

namespace kestrel::engine {

void SessionRequest::Cancel() {
  // Set before the cancel, so that a thread woken by it already finds the flag.
  cancelled_.store(true, std::memory_order_release);
  inet::CancelRequest(*request_);
}

RequestLease::RequestLease(RequestLease&& other) noexcept
    : session_(other.session_),
      connection_(std::move(other.connection_)),
      request_(std::move(other.request_)) {
  other.session_ = nullptr;
}

RequestLease& RequestLease::operator=(RequestLease&& other) noexcept {
  if (this != &other) {
    Close();
    session_ = other.session_;
    connection_ = std::move(other.connection_);
    request_ = std::move(other.request_);
    other.session_ = nullptr;
  }
  return *this;
}

bool RequestLease::Register(HttpSession& session, const ConnectHandle& connection,
                            RequestHandle request, bool forRead) {
  Close();
  HandleGuard& guard = session.handleGuard;
  {
    std::lock_guard<std::mutex> lock(guard.mutex);
    if (!connection || session.connectHandle != connection) return false;
    std::erase_if(guard.inUse, [](const std::weak_ptr<SessionRequest>& w) { return w.expired(); });
    guard.inUse.push_back(request);
    if (forRead) guard.readRequest = request;
  }
  session_ = &session;
  connection_ = connection;
  request_ = std::move(request);
  return true;
}

void RequestLease::Close() {
  if (!request_) return;
  if (session_ != nullptr) {
    HandleGuard& guard = session_->handleGuard;
    std::lock_guard<std::mutex> lock(guard.mutex);
    std::erase_if(guard.inUse, [&](const std::weak_ptr<SessionRequest>& w) {
      return w.expired() || w.lock() == request_;
    });
  }
  // Dropped after the mutex is released, because the last reference closes the request here.
  request_.reset();
  connection_.reset();
  session_ = nullptr;
}

}  // namespace kestrel::engine
