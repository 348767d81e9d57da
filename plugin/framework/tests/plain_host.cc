// The plain host.
#include "plain_host.h"

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace kestrel::plain {
namespace {

// Plays the host's side of the plug-in interface: it loads a library, calls its exports, and takes
// the frames it sends to a socket standing in for a window. Requests are packed as ten-digit
// counts and lengths followed by the text, and the reader unpacks notifications by the same
// scheme. Window::Open starts a thread that reads a frame, records it and answers it, while tests
// wait on the count. The count and the kept frames are shared under the mutex; the read-ahead
// buffer is used by the reader's code. A window must be open before PointAt passes its number on.
std::u16string TenDigits(std::size_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%010zu", n);
  return std::u16string(buffer, buffer + 10);
}

// Reads a packed list from `at`; false when it is malformed.
bool Unpack(const std::u16string& text, std::size_t at, std::vector<std::u16string>* items) {
  auto number = [&](std::size_t* value) {
    // Ten digits must remain, and the position moves on only after all of them proved valid.
    if (at + 10 > text.size()) return false;
    *value = 0;
    for (std::size_t i = 0; i < 10; ++i) {
      char16_t u = text[at + i];
      if (u < u'0' || u > u'9') return false;
      *value = *value * 10 + static_cast<std::size_t>(u - u'0');
    }
    at += 10;
    return true;
  };
  std::size_t count = 0;
  if (!number(&count)) return false;
  for (std::size_t k = 0; k < count; ++k) {
    std::size_t length = 0;
    // Checked before substr, which would quietly shorten the item instead of failing.
    if (!number(&length) || at + length > text.size()) return false;
    items->push_back(text.substr(at, length));
    at += length;
  }
  // Units left over after the last item make the list malformed too.
  return at == text.size();
}

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Owns a string argument for the length of a call. It must not be copied, as both copies would
// free the same string.
struct Sys {
  explicit Sys(const std::u16string& text)
      : s(SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {}
  ~Sys() { SysFreeString(s); }
  SysString s;
};

// Copies by the stored length, so embedded zero units survive, then frees the string and clears
// the slot. Null gives an empty text.
std::u16string Take(SysString& s) {
  std::u16string text = s != nullptr ? std::u16string(s, SysStringLen(s)) : std::u16string();
  SysFreeString(s);
  s = nullptr;
  return text;
}

}  // namespace

std::u16string Pack(const std::vector<std::u16string>& items) {
  std::u16string out = TenDigits(items.size());
  for (const auto& item : items) out += TenDigits(item.size()) + item;
  return out;
}

// The return variable comes first, even when empty, then names and values in turn. For t.echo with
// r and text=x the list has three items: "t.echo,0000000003", "0000000001r", "0000000004text",
// "0000000001x".
std::u16string Request(const std::u16string& target, const std::u16string& returnVariable,
                       const std::vector<std::pair<std::u16string, std::u16string>>& args) {
  std::vector<std::u16string> items{returnVariable};
  for (const auto& [name, value] : args) {
    items.push_back(name);
    items.push_back(value);
  }
  return target + u"," + Pack(items);
}

std::u16string Digits(long long number) {
  std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

// RTLD_NOW makes an unresolved symbol fail here rather than in a later call. Close an open library
// first, since the handle is overwritten.
bool Plugin::Open(const std::string& path, std::string* error) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    *error = dlerror();
    return false;
  }
  onLoad_ = reinterpret_cast<OnLoadFunction>(Symbol("OnLoad"));
  get_ = reinterpret_cast<GetFunction>(Symbol("Get"));
  set_ = reinterpret_cast<SetFunction>(Symbol("Set"));
  dispatch_ = reinterpret_cast<DispatchFunction>(Symbol("Dispatch"));
  dispatchSync_ = reinterpret_cast<DispatchSyncFunction>(Symbol("DispatchSync"));
  if (!onLoad_ || !get_ || !set_ || !dispatch_ || !dispatchSync_) {
    *error = "an export is missing";
    Close();
    return false;
  }
  return true;
}

// May be repeated. The function pointers keep their old values, so no export may be called until
// the next successful Open.
void Plugin::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* Plugin::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

std::int32_t Plugin::OnLoad(const std::u16string& alias) {
  return onLoad_(alias.c_str());
}

std::int32_t Plugin::Get(const std::u16string& key, std::u16string* value) {
  SysString slot = nullptr;
  std::int32_t rc = get_(key.c_str(), &slot);
  // Taken whatever the return code, so the string is freed even if the caller wants no value.
  std::u16string text = Take(slot);
  if (value != nullptr) *value = text;
  return rc;
}

std::int32_t Plugin::Set(const std::u16string& key, const std::u16string& value) {
  Sys v(value);
  return set_(key.c_str(), v.s);
}

std::int32_t Plugin::Dispatch(const std::u16string& request) {
  Sys r(request);
  return dispatch_(r.s);
}

std::int32_t Plugin::DispatchSync(const std::u16string& request, std::u16string* reply) {
  Sys r(request);
  SysString slot = nullptr;
  std::int32_t rc = dispatchSync_(r.s, &slot);
  std::u16string text = Take(slot);
  if (reply != nullptr) *reply = text;
  return rc;
}

bool Window::Open() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  hostEnd_ = fds[0];
  pluginEnd_ = fds[1];
  // Started last, because the thread reads from hostEnd_ at once.
  reader_ = std::thread([this] { Read(); });
  return true;
}

void Window::Close() {
  // Wakes a reader blocked in recv. The descriptors are closed only after the join, so the reader
  // can't touch a number that has been reused. A sleep in the reader is waited out.
  if (hostEnd_ >= 0) shutdown(hostEnd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  if (hostEnd_ >= 0) close(hostEnd_);
  if (pluginEnd_ >= 0) close(pluginEnd_);
  hostEnd_ = pluginEnd_ = -1;
}

bool Window::ReadExactly(unsigned char* out, std::size_t size, bool payload) {
  // Reading ahead is allowed only without pacing; otherwise bytes must stay in the socket to hold
  // the sender back.
  const bool plain = pauseAtPayloadByte.load() < 0 && pauseAfterChunkMicroseconds.load() == 0 &&
                     readChunkBytes.load() >= (1 << 16);
  while (size > 0) {
    if (start_ < end_) {  // what was read ahead comes first
      const std::size_t take = size < end_ - start_ ? size : end_ - start_;
      std::memcpy(out, buffer_.data() + start_, take);
      start_ += take;
      out += take;
      size -= take;
      continue;
    }
    unsigned char* into = out;
    std::size_t want = size;
    if (plain) {
      into = buffer_.data();
      want = buffer_.size();
      start_ = end_ = 0;
    }
    const auto chunk = static_cast<std::size_t>(readChunkBytes.load());
    if (payload && chunk > 0 && want > chunk) want = chunk;
    const long long pauseAt = pauseAtPayloadByte.load();
    if (payload && !paused_ && pauseAt >= 0) {
      if (payloadSeen_ >= pauseAt) {
        paused_ = true;
        pausing_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds.load()));
      } else if (payloadSeen_ + static_cast<long long>(want) > pauseAt) {
        // Shortens the read to end exactly at the pause: with the pause at 1048576 and 1000000
        // bytes seen, 65536 becomes 48576. The next round then sleeps, once per window.
        want = static_cast<std::size_t>(pauseAt - payloadSeen_);
      }
    }
    ssize_t n = -1;
    if (const int spin = spinMicroseconds.load(); spin > 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spin);
      do {
        n = recv(hostEnd_, into, want, MSG_DONTWAIT);
      } while (n < 0 && (errno == EAGAIN || errno == EINTR) &&
               std::chrono::steady_clock::now() < until);
    }
    // Blocks when spinning is off or ran out without data.
    if (n < 0) n = recv(hostEnd_, into, want, 0);
    if (n <= 0) return false;
    if (plain) {
      end_ = static_cast<std::size_t>(n);
      continue;
    }
    out += n;
    size -= static_cast<std::size_t>(n);
    if (payload) payloadSeen_ += n;
    if (payload && pauseAfterChunkMicroseconds.load() > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(pauseAfterChunkMicroseconds.load()));
    }
  }
  return true;
}

void Window::Read() {
  readerThread_ = static_cast<int>(gettid());
  const std::u16string tag(kNotificationTag, kNotificationTagUnits);
  bool first = true;
  for (;;) {
    unsigned char header[kFrameHeaderBytes];
    if (!ReadExactly(header, sizeof header, false)) break;
    Frame frame;
    frame.message = Le32(header);
    frame.wParam = Le32(header + 4);
    frame.dwData = Le32(header + 8);
    frame.cbData = Le32(header + 12);
    // An odd size can't be UTF-16, and the cap bounds the allocation below. The reader stops, as
    // it can no longer trust where the next frame starts.
    if (frame.message != kMessageCopyData || frame.cbData % 2 != 0 || frame.cbData > (1u << 30)) {
      corrupt_ = true;
      break;
    }
    std::vector<unsigned char> bytes(frame.cbData);
    // A stream that ends inside a frame is not counted and not marked corrupt.
    if (!ReadExactly(bytes.data(), bytes.size(), true)) break;
    std::u16string payload(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
      payload[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    std::vector<std::u16string> items;
    frame.wellFormed = payload.compare(0, tag.size(), tag) == 0 &&
                       Unpack(payload, tag.size(), &items) && items.size() == 2;
    if (frame.wellFormed) {
      frame.variable = items[0];
      frame.text = items[1];
    } else {
      corrupt_ = true;
    }
    if (first && firstAnswerDelayMilliseconds.load() > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(firstAnswerDelayMilliseconds.load()));
    }
    if (answerDelayMicroseconds.load() > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(answerDelayMicroseconds.load()));
    }
    first = false;
    int waiting = 0;
    // Measured before the answer goes out, so anything found was written without waiting for it.
    if (keepFrames.load()) ioctl(hostEnd_, FIONREAD, &waiting);
    frame.bytesWaitingAtAnswer = waiting + static_cast<int>(end_ - start_);
    {
      // Recorded before answering, so a sender that has its answer can rely on the frame being
      // counted.
      std::lock_guard<std::mutex> lock(mutex_);
      ++count_;
      if (keepFrames.load()) frames_.push_back(std::move(frame));
    }
    arrived_.notify_all();
    const unsigned char answer[kAnswerBytes] = {1, 0, 0, 0};
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test
    // process.
    if (send(hostEnd_, answer, sizeof answer, MSG_NOSIGNAL) != sizeof answer) break;
  }
  ended_ = true;
  arrived_.notify_all();
}

std::vector<Frame> Window::Frames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

std::size_t Window::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

// Waits for the count alone: if the stream ends early, this still runs to its timeout and returns
// false.
bool Window::WaitFor(std::size_t count, int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [&] { return count_ >= count; });
}

bool PointAt(Plugin& plugin, const Window& window) {
  return plugin.Set(u"Plugin_Window", Digits(window.Number())) == 0;
}

// Matches the end of each line, so a bare file name works as well as a full path.
bool Mapped(const std::string& fileName) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= fileName.size() &&
        line.compare(line.size() - fileName.size(), fileName.size(), fileName) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrel::plain
