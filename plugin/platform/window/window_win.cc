// Windows implementation of the window layer: WM_COPYDATA sent with
// SendMessageW to the host's window, which returns once the window procedure
// has handled the message. The window number is the HWND (window handles fit
// in 32 bits); naming it remembers the process and thread that own it, so a
// handle that was destroyed and reused by someone else loses the message.
//
// A message cannot be withdrawn once it is on its way (the receiver reads the
// payload in place), so there is no time limit and a cancel does not cut the
// wait short: the sender waits as long as the window procedure runs.
#include <windows.h>

#include "platform/window/window.h"

namespace kestrel::platform {
namespace {

HWND ToHandle(std::int32_t number) {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(number));
}

// The owner of a window: process id in the high half, thread id in the low;
// 0 when it is no window.
std::uint64_t Owner(HWND window) {
  if (window == nullptr || !IsWindow(window)) return 0;
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &process);
  if (thread == 0) return 0;
  return (static_cast<std::uint64_t>(process) << 32) | thread;
}

}  // namespace

Window NameWindow(std::int32_t number) {
  Window window;
  window.number = number;
  if (number == 0) return window;
  window.identity[0] = Owner(ToHandle(number));
  window.identity[1] = window.identity[0] != 0 ? 1 : 0;
  return window;
}

SendOutcome SendCopyData(const Window& window, const char16_t* units, std::size_t unitCount,
                         const SendLimits&) {
  HWND target = ToHandle(window.number);
  if (window.number == 0 || window.identity[0] == 0 || Owner(target) != window.identity[0]) {
    return SendOutcome::kNoWindow;
  }
  if (unitCount > 0x7FFFFFFFu / 2u) return SendOutcome::kFailed;
  COPYDATASTRUCT data{};
  data.dwData = 0;
  data.cbData = static_cast<DWORD>(unitCount * 2u);
  data.lpData = const_cast<char16_t*>(units);
  SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return SendOutcome::kAnswered;
}

CancelSignal::CancelSignal() = default;
CancelSignal::~CancelSignal() = default;

void CancelSignal::Raise() {
  raised_.store(true, std::memory_order_release);
}

bool CancelSignal::Raised() const {
  return raised_.load(std::memory_order_acquire);
}

}  // namespace kestrel::platform
