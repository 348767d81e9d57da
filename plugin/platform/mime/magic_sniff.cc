// Sniffing with libmagic, one cookie per thread.
#include <fcntl.h>
#include <magic.h>
#include <unistd.h>

#include <memory>

#include "platform/mime/mime_sniff.h"

namespace kestrel::mime {
namespace {

struct CookieCloser {
  void operator()(magic_set* cookie) const { magic_close(cookie); }
};
using Cookie = std::unique_ptr<magic_set, CookieCloser>;

// This thread's cookie with the default database loaded, or null when
// libmagic cannot load it (sniffing then falls back to the extension).
magic_t ThreadCookie() {
  thread_local Cookie cookie = [] {
    Cookie opened(magic_open(MAGIC_MIME_TYPE));
    if (opened && magic_load(opened.get(), nullptr) != 0) opened.reset();
    return opened;
  }();
  return cookie.get();
}

// Answers that only say "text" or "binary" (or "nothing").
bool Generic(std::string_view type) {
  return type.empty() || type == "text/plain" || type == "application/octet-stream" ||
         type == "application/x-empty" || type == "inode/x-empty";
}

}  // namespace

std::string SniffMimeType(std::string_view name, std::string_view data) {
  std::string sniffed;
  if (magic_t cookie = ThreadCookie()) {
    if (const char* type = magic_buffer(cookie, data.data(), data.size())) sniffed = type;
  }
  if (!Generic(sniffed)) return sniffed;
  std::string_view by_name = TypeForExtension(name);
  if (!by_name.empty()) return std::string(by_name);
  if (sniffed == "text/plain") return sniffed;
  return std::string(kUnknownType);
}

std::string SniffFileMimeType(const std::string& path) {
  std::string data;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    data.resize(kSniffBytes);
    std::size_t filled = 0;
    while (filled < data.size()) {
      ssize_t got = ::read(fd, data.data() + filled, data.size() - filled);
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    data.resize(filled);
    ::close(fd);
  }
  return SniffMimeType(path, data);
}

}  // namespace kestrel::mime
