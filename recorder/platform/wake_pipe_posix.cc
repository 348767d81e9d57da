/*
 * Turns a non-blocking pipe into a wake-up signal: Notify() puts one byte in, TakeBytes() reads
 * until nothing is left, and Drain() reduces that to a count.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/wake_pipe.h"

namespace tapewell {

WakePipe::WakePipe() {
  int fds[2];
  // With both ends non-blocking, Notify() gives up on a full pipe instead of hanging; the bytes
  // already in it keep the read end readable.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = errno;
    return;
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
}

WakePipe::~WakePipe() {
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
}

void WakePipe::Notify(char byte) const {
  if (write_fd_ < 0) return;
  const int saved = errno;  // a signal handler must leave errno alone
  ssize_t r;
  do {
    r = write(write_fd_, &byte, 1);
  } while (r < 0 && errno == EINTR);
  errno = saved;
}

int WakePipe::Drain() const {
  return static_cast<int>(TakeBytes().size());
}

std::string WakePipe::TakeBytes() const {
  std::string bytes;
  if (read_fd_ < 0) return bytes;
  char buf[256];
  while (true) {
    const ssize_t r = read(read_fd_, buf, sizeof buf);
    if (r > 0) {
      bytes.append(buf, static_cast<std::size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    break;  // empty (EAGAIN) or closed
  }
  return bytes;
}

}  // namespace tapewell
