// The host's notification window: one end of a socket pair that the plug-in
// writes its copy-data frames to, and a reader thread that answers each
// frame and hands the notification to a handler. On Windows a real hidden
// window on a thread of its own that receives WM_COPYDATA.
#ifndef KESTREL_HOST_HOST_WINDOW_H_
#define KESTREL_HOST_HOST_WINDOW_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace kestrel::host {

struct Notification {
  bool tagged = false;      // the payload starts with the notification tag
  bool wellFormed = false;  // and a packed list of two items follows
  std::u16string variable;
  std::u16string text;
  std::u16string payload;     // everything, for messages that are neither
  std::uint32_t message = 0;  // 0x4A for copy data
};

class HostWindow {
 public:
  using Handler = std::function<void(const Notification&)>;

  HostWindow() = default;
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  ~HostWindow() { Close(); }

  // Creates the socket pair and starts the reader. The handler runs on the
  // reader thread, one message at a time; the frame is answered after it
  // returns.
  bool Open(Handler handler, std::string* error);
  // Stops the reader and closes both ends.
  void Close();

  // The number to give the plug-in as Plugin_Window.
  int WindowValue() const { return pluginEnd_; }
  // Frames received so far.
  std::uint64_t Received() const;
  // Hands one received message to the handler (the window's own thread).
  void Deliver(const Notification& notification);

 private:
  void Read();

  int hostEnd_ = -1;
  int pluginEnd_ = -1;  // on Windows the window handle
  Handler handler_;
  std::thread reader_;
  std::atomic<std::uint64_t> received_{0};
};

}  // namespace kestrel::host

#endif  // KESTREL_HOST_HOST_WINDOW_H_
