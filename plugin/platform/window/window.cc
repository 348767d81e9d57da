// Copy-data messages over a stream socket of the host.
#include "platform/window/window.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/threads/threads.h"

namespace kestrel::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kCopyData = 0x4A;
constexpr std::size_t kHeaderBytes = 16;

// A wait without limit still looks at the window this often, so that a
// window the host closes (or whose number now names something else) ends it.
constexpr int kRecheckMilliseconds = 200;

// A host that answers at once does so within microseconds; trying the socket
// for a moment before sleeping in poll saves two thread wake-ups per message.
// Only with more than one CPU: on one, trying again just keeps the host from
// running.
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(100);

// Tries that run out one after another mean that the host does not answer at
// once or waits for a CPU (one that this thread's tries keep busy): after
// this many in a row, a sender sleeps at once for a while, trying again once
// after each pause, until a try gets the answer.
constexpr int kSpinsOutBeforePause = 3;
constexpr auto kSpinPause = std::chrono::milliseconds(10);

void PutLittleEndian32(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value >> 16);
  out[3] = static_cast<unsigned char>(value >> 24);
}

// True while the window's number still refers to the socket it was named for.
bool StillTheWindow(const Window& window) {
  struct stat status;
  if (fstat(window.number, &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  return static_cast<std::uint64_t>(status.st_dev) == window.identity[0] &&
         static_cast<std::uint64_t>(status.st_ino) == window.identity[1];
}

enum class Wait { kReady, kGone, kTimedOut, kFailed };

int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

// Waits until the window has `events`. Without a cancel the wait has no
// limit; once the cancel is raised it lasts cancelledWaitMilliseconds more.
Wait WaitForWindow(const Window& window, short events, const SendLimits& limits) {
  const int cancel = limits.cancel != nullptr ? static_cast<int>(limits.cancel->Native()) : -1;
  bool cancelled = false;
  Clock::time_point deadline{};
  auto startLimit = [&] {
    cancelled = true;
    deadline = Clock::now() + std::chrono::milliseconds(limits.cancelledWaitMilliseconds);
  };
  if (limits.cancel != nullptr && limits.cancel->Raised()) startLimit();
  for (;;) {
    int timeout = kRecheckMilliseconds;
    if (cancelled) {
      int left = MillisecondsUntil(deadline);
      if (left < timeout) timeout = left;
    }
    pollfd fds[2] = {{window.number, events, 0}, {cancel, POLLIN, 0}};
    const nfds_t count = !cancelled && cancel >= 0 ? 2 : 1;
    int rc = poll(fds, count, timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return Wait::kFailed;
    }
    if ((fds[0].revents & POLLNVAL) != 0) return Wait::kGone;
    if ((fds[0].revents & (events | POLLHUP | POLLERR)) != 0) {
      return StillTheWindow(window) ? Wait::kReady : Wait::kGone;
    }
    if (count == 2 && (fds[1].revents & POLLIN) != 0) {
      startLimit();
      continue;
    }
    if (!StillTheWindow(window)) return Wait::kGone;
    if (cancelled && Clock::now() >= deadline) return Wait::kTimedOut;
  }
}

// Ends a channel left in the middle of an exchange: the host reads the end of
// the stream after the last whole frame.
SendOutcome Abandon(const Window& window) {
  shutdown(window.number, SHUT_WR);
  return SendOutcome::kAbandoned;
}

SendOutcome WriteFrame(const Window& window, unsigned char* header, const unsigned char* payload,
                       std::size_t payloadBytes, const SendLimits& limits) {
  iovec parts[2] = {{header, kHeaderBytes}, {const_cast<unsigned char*>(payload), payloadBytes}};
  int first = 0;
  const std::size_t total = kHeaderBytes + payloadBytes;
  std::size_t written = 0;
  while (written < total) {
    msghdr message{};
    message.msg_iov = parts + first;
    message.msg_iovlen = parts[1].iov_len > 0 ? static_cast<std::size_t>(2 - first) : 1;
    ssize_t n = sendmsg(window.number, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      auto left = static_cast<std::size_t>(n);
      while (left > 0 && first < 2) {
        const std::size_t step = left < parts[first].iov_len ? left : parts[first].iov_len;
        parts[first].iov_base = static_cast<unsigned char*>(parts[first].iov_base) + step;
        parts[first].iov_len -= step;
        left -= step;
        if (parts[first].iov_len == 0) ++first;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      switch (WaitForWindow(window, POLLOUT, limits)) {
        case Wait::kReady:
          continue;
        case Wait::kTimedOut:
          return Abandon(window);
        case Wait::kGone:
          return written == 0 ? SendOutcome::kNoWindow : SendOutcome::kFailed;
        case Wait::kFailed:
          return written == 0 ? SendOutcome::kFailed : Abandon(window);
      }
    }
    // send() refuses what is not an open socket without writing a byte.
    if (written == 0 && n < 0 && (errno == ENOTSOCK || errno == EBADF)) {
      return SendOutcome::kNoWindow;
    }
    return SendOutcome::kFailed;  // the host hung up, or the socket broke
  }
  return SendOutcome::kAnswered;
}

// Waits until the answer can be read; an outcome when the wait ended
// otherwise.
std::optional<SendOutcome> AwaitAnswer(const Window& window, const SendLimits& limits) {
  switch (WaitForWindow(window, POLLIN, limits)) {
    case Wait::kReady:
      return std::nullopt;
    case Wait::kGone:
      return SendOutcome::kFailed;
    case Wait::kTimedOut:
    case Wait::kFailed:
      break;
  }
  return Abandon(window);
}

SendOutcome ReadAnswer(const Window& window, const SendLimits& limits) {
  const Clock::time_point start = Clock::now();
  unsigned char answer[4];
  std::size_t got = 0;
  // Per sender thread; trivially destructible, so nothing is registered for
  // thread exit.
  thread_local int spinsOutInARow = 0;
  thread_local Clock::time_point pauseUntil{};
  bool spinning = SpinningHelps() && (spinsOutInARow < kSpinsOutBeforePause || start >= pauseUntil);
  // On one CPU the host cannot have answered unless it ran meanwhile, and
  // in a pause the host is not expected to answer at once: wait at once
  // (which returns at once if it did).
  if (!spinning) {
    if (auto ended = AwaitAnswer(window, limits)) return *ended;
  }
  while (got < sizeof answer) {
    ssize_t n = recv(window.number, answer + got, sizeof answer - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return SendOutcome::kFailed;  // the host closed its end
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return SendOutcome::kFailed;
    if (spinning) {
      const Clock::time_point now = Clock::now();
      if (now - start < kSpinBeforeSleeping) continue;
      if (++spinsOutInARow >= kSpinsOutBeforePause) pauseUntil = now + kSpinPause;
      spinning = false;
    }
    if (auto ended = AwaitAnswer(window, limits)) return *ended;
  }
  if (spinning) spinsOutInARow = 0;
  return SendOutcome::kAnswered;
}

}  // namespace

Window NameWindow(std::int32_t number) {
  Window window;
  window.number = number;
  struct stat status;
  if (number > 0 && fstat(number, &status) == 0 && S_ISSOCK(status.st_mode)) {
    window.identity[0] = static_cast<std::uint64_t>(status.st_dev);
    window.identity[1] = static_cast<std::uint64_t>(status.st_ino);
  }
  return window;
}

SendOutcome SendCopyData(const Window& window, const char16_t* units, std::size_t unitCount,
                         const SendLimits& limits) {
  if (window.number <= 0 || window.identity[1] == 0) return SendOutcome::kNoWindow;
  if (unitCount > (0xFFFFFFFFu - kHeaderBytes) / 2u) return SendOutcome::kFailed;
  // The identity check costs one fstat(); it keeps a frame out of whatever
  // socket now holds the number of a window that the host has closed.
  if (!StillTheWindow(window)) return SendOutcome::kNoWindow;
  const auto bytes = static_cast<std::uint32_t>(unitCount * 2u);
  unsigned char header[kHeaderBytes];
  PutLittleEndian32(header, kCopyData);
  PutLittleEndian32(header + 4, 0);  // wParam
  PutLittleEndian32(header + 8, 0);  // dwData
  PutLittleEndian32(header + 12, bytes);
  const unsigned char* payload = reinterpret_cast<const unsigned char*>(units);
  std::vector<unsigned char> swapped;
  if constexpr (std::endian::native != std::endian::little) {
    swapped.resize(bytes);
    for (std::size_t i = 0; i < unitCount; ++i) {
      swapped[2 * i] = static_cast<unsigned char>(units[i]);
      swapped[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
    }
    payload = swapped.data();
  }
  SendOutcome written = WriteFrame(window, header, payload, bytes, limits);
  if (written != SendOutcome::kAnswered) return written;
  return ReadAnswer(window, limits);
}

CancelSignal::CancelSignal() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    native_[0] = fds[0];
    native_[1] = fds[1];
  }
}

CancelSignal::~CancelSignal() {
  if (native_[0] >= 0) close(static_cast<int>(native_[0]));
  if (native_[1] >= 0) close(static_cast<int>(native_[1]));
}

void CancelSignal::Raise() {
  raised_.store(true, std::memory_order_release);
  if (native_[1] < 0) return;
  const unsigned char one = 1;
  ssize_t ignored = write(static_cast<int>(native_[1]), &one, 1);  // full: already raised
  (void)ignored;
}

bool CancelSignal::Raised() const {
  return raised_.load(std::memory_order_acquire);
}

}  // namespace kestrel::platform
