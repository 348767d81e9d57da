// Socket-pair notification window.
#include "host_window.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "kestrel/plugin_api.h"
#include "packed_list.h"

namespace kestrel::host {
namespace {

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
  // Frames are taken from a buffer that each read fills as far as it can,
  // so one frame usually costs one read. While frames come in a stream (a
  // download's progress values) the reader tries the socket for a moment
  // before it sleeps, as the plug-in does; after a frame that came alone (a
  // result) it sleeps at once, so that it does not keep a CPU from the
  // threads that make the next frame.
  using Clock = std::chrono::steady_clock;
  constexpr auto kSpin = std::chrono::microseconds(100);
  std::vector<unsigned char> buffer(1 << 16);
  std::size_t have = 0;
  bool streaming = false;  // the last wait for bytes was shorter than kSpin
  auto fill = [&]() -> bool {
    if (have == buffer.size()) buffer.resize(buffer.size() * 2);
    const Clock::time_point start = Clock::now();
    bool spin = streaming;
    for (;;) {
      ssize_t n = recv(hostEnd_, buffer.data() + have, buffer.size() - have, MSG_DONTWAIT);
      if (n > 0) {
        have += static_cast<std::size_t>(n);
        streaming = Clock::now() - start < kSpin;
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (spin && Clock::now() - start < kSpin) continue;
      spin = false;
      pollfd fd{hostEnd_, POLLIN, 0};
      if (poll(&fd, 1, -1) < 0 && errno != EINTR) return false;
    }
  };
  std::vector<unsigned char> payload;
  for (;;) {
    while (have < kFrameHeaderBytes) {
      if (!fill()) return;
    }
    const std::uint32_t message = LittleEndian32(buffer.data());
    const std::size_t bytes = LittleEndian32(buffer.data() + 12);
    const std::size_t frame = kFrameHeaderBytes + bytes;
    if (buffer.size() < frame) buffer.resize(frame);
    while (have < frame) {
      if (!fill()) return;
    }
    payload.assign(buffer.begin() + kFrameHeaderBytes, buffer.begin() + static_cast<long>(frame));
    std::memmove(buffer.data(), buffer.data() + frame, have - frame);
    have -= frame;
    if (handler_) handler_(Decode(message, payload));
    received_.fetch_add(1, std::memory_order_acq_rel);
    const unsigned char answer[kAnswerBytes] = {1, 0, 0, 0};  // "handled"
    if (!WriteExactly(hostEnd_, answer, sizeof answer)) return;
  }
}

}  // namespace kestrel::host
