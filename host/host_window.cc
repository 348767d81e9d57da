// Socket-pair notification window.
#include "host_window.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "kestrel/plugin_api.h"
#include "packed_list.h"

namespace kestrel::host {
namespace {

bool ReadExactly(int fd, unsigned char* out, std::size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, out, size);
    if (n > 0) {
      out += n;
      size -= static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool WriteExactly(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

std::uint32_t LittleEndian32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

Notification Decode(std::uint32_t message, const std::vector<unsigned char>& bytes) {
  Notification n;
  n.message = message;
  n.payload.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < n.payload.size(); ++i) {
    n.payload[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  const std::u16string tag(kNotificationTag, kNotificationTagUnits);
  n.tagged = message == kMessageCopyData && n.payload.compare(0, tag.size(), tag) == 0;
  if (n.tagged) {
    std::vector<std::u16string> items;
    if (Unpack(n.payload, tag.size(), &items) && items.size() == 2) {
      n.wellFormed = true;
      n.variable = items[0];
      n.text = items[1];
    }
  }
  return n;
}

}  // namespace

bool HostWindow::Open(Handler handler, std::string* error) {
  Close();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    if (error != nullptr)
      *error = std::string("cannot create the window socket: ") + strerror(errno);
    return false;
  }
  hostEnd_ = fds[0];
  pluginEnd_ = fds[1];
  handler_ = std::move(handler);
  reader_ = std::thread([this] { Read(); });
  return true;
}

void HostWindow::Close() {
  if (hostEnd_ >= 0) shutdown(hostEnd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  if (hostEnd_ >= 0) close(hostEnd_);
  if (pluginEnd_ >= 0) close(pluginEnd_);
  hostEnd_ = pluginEnd_ = -1;
}

std::uint64_t HostWindow::Received() const {
  return received_.load(std::memory_order_acquire);
}

void HostWindow::Read() {
  std::vector<unsigned char> payload;
  for (;;) {
    unsigned char header[kFrameHeaderBytes];
    if (!ReadExactly(hostEnd_, header, sizeof header)) return;
    const std::uint32_t message = LittleEndian32(header);
    const std::uint32_t bytes = LittleEndian32(header + 12);
    payload.resize(bytes);
    if (bytes > 0 && !ReadExactly(hostEnd_, payload.data(), bytes)) return;
    if (handler_) handler_(Decode(message, payload));
    received_.fetch_add(1, std::memory_order_acq_rel);
    const unsigned char answer[kAnswerBytes] = {1, 0, 0, 0};  // "handled"
    if (!WriteExactly(hostEnd_, answer, sizeof answer)) return;
  }
}

}  // namespace kestrel::host
