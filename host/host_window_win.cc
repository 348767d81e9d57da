// The notification window on Windows: a hidden message-only window that
// receives WM_COPYDATA on a thread of its own, which runs its message loop.
// The plug-in's SendMessage returns once the handler has run.
#include <windows.h>

#include <future>

#include "host_window.h"
#include "kestrel/plugin_api.h"
#include "packed_list.h"

namespace kestrel::host {
namespace {

// Open starts the reader thread, which creates the window, ties it to the HostWindow and passes
// the handle back through a promise. From then on each WM_COPYDATA goes from WindowProcedure
// through Decode to Deliver, which runs the handler on the reader thread. Close posts WM_CLOSE;
// that leads to WM_DESTROY and the quit message, which ends the loop and lets the join return.
constexpr wchar_t kClassName[] = L"KestrelHostNotificationWindow";

Notification Decode(const COPYDATASTRUCT& data) {
  Notification n;
  n.message = kMessageCopyData;
  const auto* bytes = static_cast<const unsigned char*>(data.lpData);
  // An odd last byte is dropped, and a null pointer gives an empty payload. The units are copied
  // because the sender's data is valid only while the message is handled.
  n.payload.resize(bytes != nullptr ? data.cbData / 2 : 0);
  for (std::size_t i = 0; i < n.payload.size(); ++i) {
    n.payload[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  const std::u16string tag(kNotificationTag, kNotificationTagUnits);
  n.tagged = n.payload.compare(0, tag.size(), tag) == 0;
  if (n.tagged) {
    std::vector<std::u16string> items;
    // Any list that does not hold two items leaves wellFormed false, and only the raw payload is
    // then there to show.
    if (Unpack(n.payload, tag.size(), &items) && items.size() == 2) {
      n.wellFormed = true;
      n.variable = items[0];
      n.text = items[1];
    }
  }
  return n;
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    // The pointer is still null for messages that arrive while CreateWindowExW runs.
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (self != nullptr && data != nullptr) self->Deliver(Decode(*data));
    return TRUE;
  }
  if (message == WM_CLOSE) {
    // Only the thread that created a window may destroy it, which is why Close posts a message
    // instead of calling this itself.
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterWindowClass() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  // The class outlives each window, so opening a second time finds it registered, and that counts
  // as success.
  return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

bool HostWindow::Open(Handler handler, std::string* error) {
  Close();
  handler_ = std::move(handler);
  if (!RegisterWindowClass()) {
    if (error != nullptr) *error = "cannot register the window class";
    return false;
  }
  std::promise<HWND> created;
  std::future<HWND> window = created.get_future();
  reader_ = std::thread([this, &created] {
    HWND hwnd = CreateWindowExW(0, kClassName, L"kestrel-host", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    // Stored before the handle is published, so the plug-in cannot send to a window that does not
    // know its object.
    if (hwnd != nullptr) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    created.set_value(hwnd);
    if (hwnd == nullptr) return;
    MSG message;
    // GetMessageW returns 0 for the quit message and -1 on an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  });
  HWND hwnd = window.get();
  if (hwnd == nullptr) {
    reader_.join();
    if (error != nullptr) *error = "cannot create the notification window";
    return false;
  }
  // Window handles fit in 32 bits: the value the plug-in is given.
  pluginEnd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(hwnd));
  hostEnd_ = 0;
  return true;
}

// Must not be called from the handler, since the reader thread cannot join itself.
void HostWindow::Close() {
  if (pluginEnd_ != -1) {
    // Widening through intptr_t extends the sign and so undoes the narrowing to int in Open.
    PostMessageW(reinterpret_cast<HWND>(static_cast<std::intptr_t>(pluginEnd_)), WM_CLOSE, 0, 0);
  }
  if (reader_.joinable()) reader_.join();
  hostEnd_ = pluginEnd_ = -1;
}

std::uint64_t HostWindow::Received() const {
  return received_.load(std::memory_order_acquire);
}

void HostWindow::Deliver(const Notification& notification) {
  if (handler_) handler_(notification);
  // Counted after the handler returns, so a thread that sees the new count in Received also sees
  // what the handler did.
  received_.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace kestrel::host
