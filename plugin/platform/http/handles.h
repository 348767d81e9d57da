// What the three handle kinds hold.
#ifndef KESTREL_PLATFORM_HTTP_HANDLES_H_
#define KESTREL_PLATFORM_HTTP_HANDLES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/header_text.h"
#include "platform/http/inet.h"
#include "platform/http/proxy_config.h"
#include "platform/http/redirect.h"
#include "platform/http/transfer.h"

namespace kestrel::inet {

// Fixed when the session is opened; shared by its connections.
struct InternetState {
  std::string agent;
  ProxyConfig proxy;
  std::string ca_file;  // extra trusted authorities, or empty
};

struct Internet {
  std::shared_ptr<const InternetState> state;
};

struct ConnectionState {
  std::shared_ptr<const InternetState> internet;
  std::string host;
  std::uint16_t port = 0;  // 0: the scheme's default
  bool credentials = false;
  std::string user;
  std::string password;
  // Idle kept-alive connections per server that the process pool keeps
  // for requests of this connection (the limit when it was opened).
  std::size_t keep = 0;
};

// Its kept-alive connections outlive it in the process pool
// (driver_pool.h), for the next connection to the same server.
struct Connection {
  std::shared_ptr<ConnectionState> state;
};

struct Request {
  std::shared_ptr<ConnectionState> connection;
  std::string verb;
  std::string object;
  bool http10 = false;
  std::uint32_t flags = 0;
  std::vector<HeaderLine> headers;  // referrer, accept types, AddRequestHeaders
  Timeouts timeouts;
  std::uint32_t read_buffer = kMinReadBuffer;
  std::string proxy_user;
  std::string proxy_password;

  // The current send.
  RequestBody body;
  Target target;  // of the leg whose response is kept
  bool sent = false;
  Transfer transfer;
};

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_HANDLES_H_
