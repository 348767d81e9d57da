// Copy-data messages over a stream socket of the host.
#include "platform/window/window.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace kestrel::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kCopyData = 0x4A;

void PutLittleEndian32(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value >> 16);
  out[3] = static_cast<unsigned char>(value >> 24);
}

int RemainingMilliseconds(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

enum class Wait { kReady, kTimeout, kCancelled, kFailed };

// Waits until `descriptor` has `events` or the deadline passes.
Wait WaitFor(int descriptor, short events, Clock::time_point deadline, int cancel) {
  for (;;) {
    pollfd fds[2] = {{descriptor, events, 0}, {cancel, POLLIN, 0}};
    int rc = poll(fds, cancel >= 0 ? 2 : 1, RemainingMilliseconds(deadline));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return Wait::kFailed;
    }
    if (cancel >= 0 && (fds[1].revents & POLLIN) != 0) return Wait::kCancelled;
    if (rc == 0) return Wait::kTimeout;
    if ((fds[0].revents & (events | POLLHUP | POLLERR | POLLNVAL)) != 0) return Wait::kReady;
  }
}

SendOutcome WriteAll(int descriptor, const unsigned char* data, std::size_t size,
                     const SendLimits& limits) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.writeMilliseconds);
  while (size > 0) {
    ssize_t written = send(descriptor, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // send() itself refuses what is not an open socket (a file, a pipe, a
    // closed number) without writing a byte, so no separate test per
    // message is needed: such a window loses the message.
    if (written < 0 && (errno == ENOTSOCK || errno == EBADF)) return SendOutcome::kNoWindow;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Not cancellable: a frame cut short would corrupt the stream.
      if (WaitFor(descriptor, POLLOUT, deadline, -1) == Wait::kReady) continue;
      return SendOutcome::kFailed;
    }
    return SendOutcome::kFailed;
  }
  return SendOutcome::kAnswered;
}

// A host that answers at once does so within microseconds; trying the socket
// for a moment before sleeping in poll saves two thread wake-ups per message,
// which cost far more than the answer itself.
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(100);

SendOutcome ReadAnswer(int descriptor, const SendLimits& limits) {
  const Clock::time_point start = Clock::now();
  Clock::time_point deadline = start + std::chrono::milliseconds(limits.answerMilliseconds);
  unsigned char answer[4];
  std::size_t got = 0;
  bool spinning = true;
  while (got < sizeof answer) {
    ssize_t n = recv(descriptor, answer + got, sizeof answer - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return SendOutcome::kFailed;  // the host closed its end
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return SendOutcome::kFailed;
    if (spinning && Clock::now() - start < kSpinBeforeSleeping) continue;
    spinning = false;
    Wait wait = WaitFor(descriptor, POLLIN, deadline, limits.cancelDescriptor);
    if (wait == Wait::kReady) continue;
    if (wait == Wait::kCancelled) return SendOutcome::kCancelled;
    if (wait == Wait::kTimeout) return SendOutcome::kUnanswered;
    return SendOutcome::kFailed;
  }
  return SendOutcome::kAnswered;
}

}  // namespace

SendOutcome SendCopyData(std::int32_t window, const char16_t* units, std::size_t unitCount,
                         const SendLimits& limits) {
  if (window <= 0) return SendOutcome::kNoWindow;
  if (unitCount > (0xFFFFFFFFu - 16u) / 2u) return SendOutcome::kFailed;
  const auto bytes = static_cast<std::uint32_t>(unitCount * 2u);
  std::vector<unsigned char> frame(16u + bytes);
  PutLittleEndian32(frame.data(), kCopyData);
  PutLittleEndian32(frame.data() + 4, 0);  // wParam
  PutLittleEndian32(frame.data() + 8, 0);  // dwData
  PutLittleEndian32(frame.data() + 12, bytes);
  unsigned char* out = frame.data() + 16;
  for (std::size_t i = 0; i < unitCount; ++i) {
    out[2 * i] = static_cast<unsigned char>(units[i]);
    out[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
  }
  SendOutcome written = WriteAll(window, frame.data(), frame.size(), limits);
  if (written != SendOutcome::kAnswered) return written;
  return ReadAnswer(window, limits);
}

SendOutcome AwaitAnswer(std::int32_t window, const SendLimits& limits) {
  if (window <= 0) return SendOutcome::kNoWindow;
  // recv() itself refuses what is not an open socket: kFailed, nothing read.
  return ReadAnswer(window, limits);
}

CancelSignal::CancelSignal() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_ = fds[0];
    write_ = fds[1];
  }
}

CancelSignal::~CancelSignal() {
  if (read_ >= 0) close(read_);
  if (write_ >= 0) close(write_);
}

void CancelSignal::Raise() {
  if (write_ < 0) return;
  const unsigned char one = 1;
  ssize_t ignored = write(write_, &one, 1);  // a full pipe is already raised
  (void)ignored;
}

}  // namespace kestrel::platform
