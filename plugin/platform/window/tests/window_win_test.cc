// The Windows window layer: WM_COPYDATA with the copy-data record, from a
// thread other than the window's, and lost messages for windows that are not.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/window/window.h"

namespace kestrel::platform {
namespace {

struct Received {
  int count = 0;
  // The 99 here and in wParam differs from the expected 0, so the test can tell a zero that
  // arrived from a field never written.
  ULONG_PTR dwData = 99;
  DWORD cbData = 0;
  std::u16string payload;
  WPARAM wParam = 99;
  DWORD thread = 0;
};
// Shared between Record and the tests; each test that counts messages resets it first.
Received received;

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
    ++received.count;
    received.wParam = w;
    received.dwData = data->dwData;
    received.cbData = data->cbData;
    // The sender's buffer may be read only while the message is being handled, so the text is
    // copied. cbData counts bytes, hence the halving to UTF-16 units.
    received.payload.assign(static_cast<const char16_t*>(data->lpData), data->cbData / 2);
    received.thread = GetCurrentThreadId();
    return TRUE;
  }
  return DefWindowProcW(window, message, w, l);
}

HWND MakeWindow() {
  // Registering the class again in a later test fails, and that result is ignored because the
  // class from the first call still serves. HWND_MESSAGE makes a message-only window, which is
  // never shown.
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &Record;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KestrelWindowTest";
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, L"KestrelWindowTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

std::int32_t Number(HWND window) {
  // Window handles have only 32 significant bits, also in 64-bit processes, so the narrowing keeps
  // the handle's identity.
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window));
}

// Sends from another thread while this one handles its messages.
SendOutcome SendFromWorker(const Window& window, const std::u16string& text) {
  SendOutcome outcome = SendOutcome::kFailed;
  bool done = false;
  std::thread worker([&] {
    outcome = SendCopyData(window, text.data(), text.size(), SendLimits{});
    done = true;
  });
  while (!done) {
    MSG message;
    // A message sent from another thread reaches Record only when this thread looks at its queue,
    // which PeekMessageW does; without this pump the sender would wait for an answer that cannot
    // come. The 50 ms timeout lets the loop look at its condition again when nothing arrives.
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
  }
  worker.join();
  return outcome;
}

TEST(WindowWindows, CopyDataArrivesWholeOnTheWindowsThread) {
  HWND hwnd = MakeWindow();
  ASSERT_NE(hwnd, nullptr);
  received = Received{};
  const Window window = NameWindow(Number(hwnd));
  // 42 ASCII characters and the euro sign make 43 units, so cbData should be 86. The euro sign
  // would not survive a narrowing to single bytes.
  const std::u16string text = u"B9A8638E9F624A5796B7BAFF89AD132C0000000002\u20ac";
  EXPECT_EQ(SendFromWorker(window, text), SendOutcome::kAnswered);
  EXPECT_EQ(received.count, 1);
  EXPECT_EQ(received.wParam, 0u);
  EXPECT_EQ(received.dwData, 0u);
  EXPECT_EQ(received.cbData, 2 * text.size()) << "no terminator";
  EXPECT_EQ(received.payload, text);
  // The worker sent the message, but the window procedure ran on the thread that created the
  // window.
  EXPECT_EQ(received.thread, GetCurrentThreadId());
  DestroyWindow(hwnd);
}

TEST(WindowWindows, WindowsThatAreNotLoseTheMessage) {
  received = Received{};
  EXPECT_EQ(SendCopyData(NameWindow(0), u"x", 1, SendLimits{}), SendOutcome::kNoWindow);
  EXPECT_EQ(SendCopyData(NameWindow(1234567), u"x", 1, SendLimits{}), SendOutcome::kNoWindow);
  HWND hwnd = MakeWindow();
  const Window named = NameWindow(Number(hwnd));
  // The handle was named while the window lived, so this covers a window that vanishes between
  // naming and sending.
  DestroyWindow(hwnd);
  EXPECT_EQ(SendCopyData(named, u"x", 1, SendLimits{}), SendOutcome::kNoWindow)
      << "a destroyed window";
  // A window named before it existed stays unnamed.
  const Window early = NameWindow(Number(hwnd));
  HWND again = MakeWindow();
  // The system need not hand out the same handle value twice; the stale name can be tried against
  // a live window only when it does.
  if (again == hwnd) {
    EXPECT_EQ(SendCopyData(early, u"x", 1, SendLimits{}), SendOutcome::kNoWindow);
  }
  DestroyWindow(again);
  // Covers every send above, including the one that may have had a live window behind its number.
  EXPECT_EQ(received.count, 0);
}

TEST(WindowWindows, CancelSignal) {
  CancelSignal cancel;
  EXPECT_FALSE(cancel.Raised());
  cancel.Raise();
  EXPECT_TRUE(cancel.Raised());
}

}  // namespace
}  // namespace kestrel::platform
