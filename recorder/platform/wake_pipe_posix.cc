#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/wake_pipe.h"

namespace tapewell {

WakePipe::WakePipe() {
  int fds[2];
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

void WakePipe::Notify() const {
  if (write_fd_ < 0) return;
  const int saved = errno;  // a signal handler must leave errno alone
  const char byte = 1;
  ssize_t r;
  do {
    r = write(write_fd_, &byte, 1);
  } while (r < 0 && errno == EINTR);
  errno = saved;
}

int WakePipe::Drain() const {
  if (read_fd_ < 0) return 0;
  int count = 0;
  char buf[256];
  while (true) {
    const ssize_t r = read(read_fd_, buf, sizeof buf);
    if (r > 0) {
      count += static_cast<int>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    break;  // empty (EAGAIN) or closed
  }
  return count;
}

}  // namespace tapewell
