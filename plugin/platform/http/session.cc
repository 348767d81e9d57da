// Internet sessions, connections, process-wide settings and handle closing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The file of extra trusted authorities that KESTREL_HTTP_CA_FILE names, or
// empty. A named file that cannot be read is left out (HTTPS then trusts the
// system's authorities, as without the variable) and reported on stderr once
// per process, since naming it to libcurl would fail every HTTPS request.
std::string ReadableCaFile() {
  const char* path = std::getenv(kCaFileVariable);
  if (path == nullptr || *path == '\0') return std::string();
  int error = 0;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
  } else {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else if (!S_ISREG(info.st_mode)) {
      error = EISDIR;
    }
    ::close(fd);
  }
  if (error == 0) return path;
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) {
    std::fprintf(stderr,
                 "kestrel: %s names \"%s\", which cannot be read (%s); HTTPS trusts the "
                 "system's authorities only. Fix or unset the variable.\n",
                 kCaFileVariable, path, error == EISDIR ? "not a file" : std::strerror(error));
  }
  return std::string();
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
  if (options.agent.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return kErrorInvalidParameter;
  }
  auto state = std::make_shared<InternetState>();
  state->agent = options.agent;
  Status status =
      ParseProxyConfig(options.access, options.proxy, options.proxy_bypass, &state->proxy);
  if (status != kOk) return status;
  state->ca_file = ReadableCaFile();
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
