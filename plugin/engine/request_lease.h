// RequestLease: a request of a session, registered with the session's handle
// guard for as long as one command uses it, so that Stop can cancel it.
#ifndef KESTREL_ENGINE_REQUEST_LEASE_H_
#define KESTREL_ENGINE_REQUEST_LEASE_H_

#include <memory>

#include "engine/handles.h"
#include "engine/http_session.h"

namespace kestrel::engine {

class RequestLease {
 public:
  RequestLease() = default;
  RequestLease(const RequestLease&) = delete;
  RequestLease& operator=(const RequestLease&) = delete;
  RequestLease(RequestLease&& other) noexcept;
  RequestLease& operator=(RequestLease&& other) noexcept;
  ~RequestLease() { Close(); }

  // Registers `request`, opened on `connection`. False (and nothing
  // registered) when `connection` is no longer the session's connection,
  // that is, when a Stop has already closed it. `forRead` also makes it the
  // request that a Stop during the running Read interrupts.
  bool Register(HttpSession& session, const ConnectHandle& connection, RequestHandle request,
                bool forRead = false);

  bool IsOpen() const { return request_ != nullptr; }
  SessionRequest& Request() { return *request_; }
  const RequestHandle& Handle() const { return request_; }
  const ConnectHandle& Connection() const { return connection_; }
  // True once a Stop has cancelled the request.
  bool Cancelled() const { return request_ && request_->Cancelled(); }

  // Unregisters and drops the request (closed once nobody else holds it).
  void Close();

 private:
  HttpSession* session_ = nullptr;
  ConnectHandle connection_;
  RequestHandle request_;
};

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_REQUEST_LEASE_H_
