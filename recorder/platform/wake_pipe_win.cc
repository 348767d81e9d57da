// On Windows the wake-up is a manual-reset event: set by Notify(), reset by
// Drain(), so it stays signalled while anything waits, as a pipe with bytes
// in it stays readable. read_fd() gives its handle as a number: kernel
// handles fit in 32 bits on 32- and 64-bit Windows alike, so the window loop
// turns it back into the handle and waits on it.
#include <windows.h>

#include <cstdint>

#include "platform/wake_pipe.h"

namespace tapewell {
namespace {

HANDLE AsHandle(int number) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(number));
}

}  // namespace

WakePipe::WakePipe() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    error_ = static_cast<int>(GetLastError());
    return;
  }
  read_fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(event));
}

WakePipe::~WakePipe() {
  if (read_fd_ >= 0) CloseHandle(AsHandle(read_fd_));
}

void WakePipe::Notify(char) const {
  if (read_fd_ >= 0) SetEvent(AsHandle(read_fd_));
}

int WakePipe::Drain() const {
  if (read_fd_ < 0) return 0;
  const bool was_set = WaitForSingleObject(AsHandle(read_fd_), 0) == WAIT_OBJECT_0;
  ResetEvent(AsHandle(read_fd_));
  return was_set ? 1 : 0;
}

std::string WakePipe::TakeBytes() const {
  return Drain() > 0 ? std::string(1, '\1') : std::string();
}

}  // namespace tapewell
