// A plain host, written from the host contract alone and sharing no code with
// kestrel-host: it loads a plug-in with dlopen, resolves the six exports with
// dlsym, unloads it with dlclose, and gives it a socket window whose reader
// thread takes each frame and answers it. The reader can be made to read
// slowly, to pause inside a frame and to delay its answers.
#ifndef KESTREL_FRAMEWORK_TESTS_PLAIN_HOST_H_
#define KESTREL_FRAMEWORK_TESTS_PLAIN_HOST_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrel/plugin_api.h"

namespace kestrel::plain {

// A packed text list (ten-digit count, then ten-digit length and units each).
std::u16string Pack(const std::vector<std::u16string>& items);
// "target," + Pack({returnVariable, name1, value1, ...}).
std::u16string Request(const std::u16string& target, const std::u16string& returnVariable,
                       const std::vector<std::pair<std::u16string, std::u16string>>& args = {});
std::u16string Digits(long long number);

class Plugin {
 public:
  ~Plugin() { Close(); }
  bool Open(const std::string& path, std::string* error);
  void Close();  // dlclose
  bool IsOpen() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;

  std::int32_t OnLoad(const std::u16string& alias);
  std::int32_t Get(const std::u16string& key, std::u16string* value = nullptr);
  std::int32_t Set(const std::u16string& key, const std::u16string& value);
  std::int32_t Dispatch(const std::u16string& request);
  std::int32_t DispatchSync(const std::u16string& request, std::u16string* reply = nullptr);

 private:
  void* handle_ = nullptr;
  OnLoadFunction onLoad_ = nullptr;
  GetFunction get_ = nullptr;
  SetFunction set_ = nullptr;
  DispatchFunction dispatch_ = nullptr;
  DispatchSyncFunction dispatchSync_ = nullptr;
};

struct Frame {
  std::uint32_t message = 0;
  std::uint32_t wParam = 0;
  std::uint32_t dwData = 0;
  std::uint32_t cbData = 0;
  bool wellFormed = false;  // the tag, then a packed list of exactly two items
  std::u16string variable;
  std::u16string text;
  // Bytes already waiting in the socket when this frame was answered.
  int bytesWaitingAtAnswer = 0;
};

// A socketpair window: the plug-in writes to Number(), the reader thread
// reads the other end.
class Window {
 public:
  ~Window() { Close(); }
  bool Open();
  void Close();  // both ends closed, reader joined
  int Number() const { return pluginEnd_; }

  // Reading behaviour, set before the frames come.
  std::atomic<int> readChunkBytes{1 << 16};
  std::atomic<int> pauseAfterChunkMicroseconds{0};
  // Once, after this many payload bytes of a frame: stop reading for a while.
  std::atomic<long long> pauseAtPayloadByte{-1};
  std::atomic<int> pauseMilliseconds{0};
  // Delay of the answer to the first frame, and of every answer.
  std::atomic<int> firstAnswerDelayMilliseconds{0};
  std::atomic<int> answerDelayMicroseconds{0};
  // Tries the socket this long before sleeping in recv (0: sleeps at once).
  std::atomic<int> spinMicroseconds{0};
  // False: frames are only counted, not kept.
  std::atomic<bool> keepFrames{true};

  std::vector<Frame> Frames();
  std::size_t Count();
  // Waits until `count` frames have arrived or `milliseconds` have passed.
  bool WaitFor(std::size_t count, int milliseconds);
  // True once the reader met the end of the stream (the plug-in shut its
  // writing side down or closed it) or a frame it could not make sense of.
  bool Ended() const { return ended_.load(); }
  bool Corrupt() const { return corrupt_.load(); }
  // True once the reader has begun its pause inside a frame.
  bool Pausing() const { return pausing_.load(); }
  // The reader thread's id (0 until it runs).
  int ReaderThread() const { return readerThread_.load(); }

 private:
  void Read();
  bool ReadExactly(unsigned char* out, std::size_t size, bool payload);

  int hostEnd_ = -1;
  int pluginEnd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Frame> frames_;
  std::size_t count_ = 0;
  std::atomic<bool> ended_{false};
  std::atomic<bool> corrupt_{false};
  std::atomic<bool> pausing_{false};
  std::atomic<int> readerThread_{0};
  long long payloadSeen_ = 0;
  bool paused_ = false;
  // Read ahead when no reading behaviour is set: one recv per frame.
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(1 << 16);
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// Sets Plugin_Window to the window's number.
bool PointAt(Plugin& plugin, const Window& window);

// Polls `condition` every millisecond for up to `milliseconds`.
template <typename F>
bool WaitUntil(F condition, int milliseconds = 5000) {
  for (int waited = 0; !condition(); ++waited) {
    if (waited >= milliseconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether a library whose file name ends with `fileName` is mapped now.
bool Mapped(const std::string& fileName);

}  // namespace kestrel::plain

#endif  // KESTREL_FRAMEWORK_TESTS_PLAIN_HOST_H_
