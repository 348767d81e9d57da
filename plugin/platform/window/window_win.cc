// Windows implementation of the window layer: WM_COPYDATA sent to the host's
// window with SendMessageW, which returns once the window procedure has
// handled the message. The window is the host's HWND as a number (window
// handles fit in 32 bits).
//
// A sent message cannot be withdrawn once it is on its way (the receiver
// reads the payload in place), so there is no time limit and nothing to
// cancel: the limits and the cancel signal have no effect here.
#include <windows.h>

#include "platform/window/window.h"

namespace kestrel::platform {

SendOutcome SendCopyData(std::int32_t window, const char16_t* units, std::size_t unitCount,
                         const SendLimits&) {
  HWND target = reinterpret_cast<HWND>(static_cast<std::intptr_t>(window));
  if (window == 0 || !IsWindow(target)) return SendOutcome::kNoWindow;
  if (unitCount > 0x7FFFFFFFu / 2u) return SendOutcome::kFailed;
  COPYDATASTRUCT data{};
  data.dwData = 0;
  data.cbData = static_cast<DWORD>(unitCount * 2u);
  data.lpData = const_cast<char16_t*>(units);
  SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return SendOutcome::kAnswered;
}

SendOutcome AwaitAnswer(std::int32_t, const SendLimits&) {
  return SendOutcome::kAnswered;
}

CancelSignal::CancelSignal() = default;
CancelSignal::~CancelSignal() = default;
void CancelSignal::Raise() {}

}  // namespace kestrel::platform
