// Internet sessions, connections, process-wide settings and handle closing.
#include <atomic>
#include <cstdlib>

#include "platform/http/curl_global.h"
#include "platform/http/handles.h"

namespace kestrel::inet {
namespace {

std::atomic<std::uint32_t> max_connections_per_server{100};

bool UsableHost(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\' ||
        c == '[' || c == ']') {
      return false;
    }
  }
  return true;
}

}  // namespace

void HandleCloser::operator()(Internet* handle) const noexcept {
  delete handle;
}
void HandleCloser::operator()(Connection* handle) const noexcept {
  delete handle;
}
void HandleCloser::operator()(Request* handle) const noexcept {
  delete handle;
}

Status QueryDefaultTimeouts(Timeouts* out) {
  *out = Timeouts{};
  return kOk;
}

void SetMaxConnectionsPerServer(std::uint32_t count) {
  max_connections_per_server.store(count);
}

Status OpenInternet(const InternetOptions& options, InternetHandle* out) {
  out->reset();
  if (!EnsureCurlInitialized()) return kErrorInternal;
  auto state = std::make_shared<InternetState>();
  state->agent = options.agent;
  Status status =
      ParseProxyConfig(options.access, options.proxy, options.proxy_bypass, &state->proxy);
  if (status != kOk) return status;
  if (const char* ca_file = std::getenv(kCaFileVariable)) state->ca_file = ca_file;
  out->reset(new Internet{std::move(state)});
  return kOk;
}

Status Connect(const Internet& internet, std::string_view host, std::uint16_t port, Service service,
               std::string_view user, std::string_view password, ConnectionHandle* out) {
  out->reset();
  if (service != Service::kHttp) return kErrorInvalidParameter;
  // IPv6 literals may come with or without their brackets.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (!UsableHost(host)) return kErrorInvalidUrl;
  auto state = std::make_shared<ConnectionState>();
  state->keep = max_connections_per_server.load();
  state->internet = internet.state;
  state->host.assign(host);
  state->port = port;
  state->credentials = !user.empty() || !password.empty();
  state->user.assign(user);
  state->password.assign(password);
  out->reset(new Connection{std::move(state)});
  return kOk;
}

}  // namespace kestrel::inet
