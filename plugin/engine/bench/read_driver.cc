// Times one download (or upload) through the real libHTTP.so, as a host runs
// it: the plug-in is loaded with dlopen, the session configured with
// DispatchSync, and "read" started with Dispatch; the time runs from the
// Dispatch to the notification of Read's result code, every progress
// notification delivered to a socket-pair window on the way. The window
// belongs to the main thread, which reads it while it waits for a result,
// as a host's message loop does (kestrel-host reads it on a thread of its
// own instead).
//
//   read_driver PLUGIN PORT RESOURCE [--local PATH] [--buffer N] [--progress]
//               [--upload FILE] [--repeat N | --head N]
//
// With --repeat N the time covers N whole cycles of start, read and stop,
// as a host that fetches many small files runs them (the code is that of
// the last read). With --head N it covers N getContentLength calls (HEAD
// requests, one after the other) after one start.
//
// Prints "seconds=S code=C notifications=N".
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kestrel/plugin_api.h"
#include "kestrel/sys_string.h"
#include "packed_list.h"
#include "plugin_loader.h"

namespace {

using kestrel::host::LoadedPlugin;

std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

std::uint32_t LittleEndian32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The notification window: one end of a socket pair goes to the plug-in, the
// other is read by the thread that waits, which answers every frame.
class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (hostEnd_ >= 0) close(hostEnd_);
    if (pluginEnd_ >= 0) close(pluginEnd_);
  }

  bool Open() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    hostEnd_ = fds[0];
    pluginEnd_ = fds[1];
    return true;
  }
  int WindowValue() const { return pluginEnd_; }
  long Frames() const { return frames_; }

  // Reads and answers frames until a notification to `variable` arrives;
  // false when the window broke first.
  bool AwaitReport(const std::u16string& variable, std::u16string* text) {
    const std::u16string tag(kestrel::kNotificationTag, kestrel::kNotificationTagUnits);
    for (;;) {
      while (have_ < kestrel::kFrameHeaderBytes) {
        if (!Fill()) return false;
      }
      const std::size_t frame = kestrel::kFrameHeaderBytes + LittleEndian32(buffer_.data() + 12);
      if (buffer_.size() < frame) buffer_.resize(frame);
      while (have_ < frame) {
        if (!Fill()) return false;
      }
      std::u16string payload((frame - kestrel::kFrameHeaderBytes) / 2, u'\0');
      for (std::size_t i = 0; i < payload.size(); ++i) {
        const unsigned char* unit = buffer_.data() + kestrel::kFrameHeaderBytes + 2 * i;
        payload[i] = static_cast<char16_t>(unit[0] | unit[1] << 8);
      }
      std::memmove(buffer_.data(), buffer_.data() + frame, have_ - frame);
      have_ -= frame;
      ++frames_;
      const unsigned char answer[kestrel::kAnswerBytes] = {1, 0, 0, 0};  // "handled"
      if (send(hostEnd_, answer, sizeof answer, MSG_NOSIGNAL) != sizeof answer) return false;
      std::vector<std::u16string> items;
      if (payload.compare(0, tag.size(), tag) == 0 &&
          kestrel::host::Unpack(payload, tag.size(), &items) && items.size() == 2 &&
          items[0] == variable) {
        *text = items[1];
        return true;
      }
    }
  }

 private:
  // At least one more byte. Like a busy message loop, it tries the socket
  // for a moment before it sleeps.
  bool Fill() {
    if (have_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const ssize_t n =
          recv(hostEnd_, buffer_.data() + have_, buffer_.size() - have_, MSG_DONTWAIT);
      if (n > 0) {
        have_ += static_cast<std::size_t>(n);
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (std::chrono::steady_clock::now() - start < std::chrono::microseconds(100)) continue;
      pollfd fd{hostEnd_, POLLIN, 0};
      if (poll(&fd, 1, -1) < 0 && errno != EINTR) return false;
    }
  }

  int hostEnd_ = -1;
  int pluginEnd_ = -1;
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(1 << 16);
  std::size_t have_ = 0;
  long frames_ = 0;
};

class Client {
 public:
  explicit Client(const kestrel::host::PluginExports& exports) : exports_(exports) {}

  int Sync(const std::u16string& command,
           const std::vector<std::pair<std::u16string, std::u16string>>& args) {
    kestrel::SysString request = Request(command, u"", args);
    kestrel::SysString reply = nullptr;
    int rc = exports_.dispatchSync(request, &reply);
    kestrel::SysFreeString(request);
    kestrel::SysFreeString(reply);
    return rc;
  }
  int Async(const std::u16string& command, const std::u16string& returnVariable) {
    kestrel::SysString request = Request(command, returnVariable, {});
    int rc = exports_.dispatch(request);
    kestrel::SysFreeString(request);
    return rc;
  }

 private:
  static kestrel::SysString Request(
      const std::u16string& command, const std::u16string& returnVariable,
      const std::vector<std::pair<std::u16string, std::u16string>>& args) {
    std::vector<std::u16string> items{returnVariable};
    for (const auto& [name, value] : args) {
      items.push_back(name);
      items.push_back(value);
    }
    std::u16string text = u"bench." + command + u"," + kestrel::host::Pack(items);
    return kestrel::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
  }

  kestrel::host::PluginExports exports_;
};

int Usage() {
  std::fprintf(stderr,
               "usage: read_driver PLUGIN PORT RESOURCE [--local PATH] [--buffer N] "
               "[--progress] [--upload FILE] [--repeat N | --head N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string plugin = argv[1];
  const std::string port = argv[2];
  const std::string resource = argv[3];
  std::string local, buffer = "8192", upload;
  bool progress = false;
  long repeat = 1;
  long heads = 0;
  for (int i = 4; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--progress") {
      progress = true;
    } else if (i + 1 < argc && a == "--local") {
      local = argv[++i];
    } else if (i + 1 < argc && a == "--buffer") {
      buffer = argv[++i];
    } else if (i + 1 < argc && a == "--upload") {
      upload = argv[++i];
    } else if (i + 1 < argc && a == "--repeat") {
      repeat = std::strtol(argv[++i], nullptr, 10);
      if (repeat < 1) return Usage();
    } else if (i + 1 < argc && a == "--head") {
      heads = std::strtol(argv[++i], nullptr, 10);
      if (heads < 1) return Usage();
    } else {
      return Usage();
    }
  }

  Window window;
  if (!window.Open()) {
    std::fprintf(stderr, "read_driver: cannot create the window socket: %s\n", strerror(errno));
    return 1;
  }
  std::string error;
  LoadedPlugin library;
  if (!library.Open(plugin, &error)) {
    std::fprintf(stderr, "read_driver: %s\n", error.c_str());
    return 1;
  }
  const auto& exports = library.Exports();
  std::u16string windowValue = U16(std::to_string(window.WindowValue()));
  kestrel::SysString key = kestrel::SysAllocString(u"Plugin_Window");
  kestrel::SysString value = kestrel::SysAllocStringLen(
      windowValue.data(), static_cast<std::uint32_t>(windowValue.size()));
  exports.set(key, value);
  kestrel::SysFreeString(key);
  kestrel::SysFreeString(value);
  exports.onLoad(u"bench");

  Client client(exports);
  client.Sync(u"host", {{u"host", u"127.0.0.1"}});
  client.Sync(u"port", {{u"port", U16(port)}});
  client.Sync(u"resource", {{u"resource", U16(resource)}});
  client.Sync(u"bufferSize", {{u"size", U16(buffer)}});
  if (!local.empty()) client.Sync(u"local", {{u"path", U16(local)}});
  if (!upload.empty()) {
    client.Sync(u"method", {{u"method", u"POST"}});
    client.Sync(u"inputFile", {{u"name", u"file"}, {u"path", U16(upload)}});
  }
  if (progress) client.Sync(u"setNotify", {{u"event", u"onProgress"}, {u"result", u"p"}});
  auto start = [&client] {
    if (client.Sync(u"start", {{u"connectMode", u"direct"}}) == 0) return true;
    std::fprintf(stderr, "read_driver: start failed\n");
    return false;
  };
  // Runs one asynchronous command and waits for its result code.
  std::u16string code;
  auto run = [&](const char16_t* command) {
    client.Async(command, u"rc");
    if (!window.AwaitReport(u"rc", &code)) code = u"(the window broke)";
    return code == u"0";
  };
  const auto started = std::chrono::steady_clock::now();
  if (heads > 0) {
    if (!start()) return 1;
    for (long i = 0; i < heads; ++i) {
      if (!run(u"getContentLength")) {
        std::fprintf(stderr, "read_driver: getContentLength %ld failed\n", i + 1);
        return 1;
      }
    }
  }
  for (long cycle = 0; heads == 0 && cycle < repeat; ++cycle) {
    if (!start()) return 1;
    run(u"read");
    if (repeat > 1) client.Sync(u"stop", {});
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  client.Sync(u"stop", {});
  exports.onUnload(u"bench");
  library.Close();
  std::printf("seconds=%.4f code=%s notifications=%ld\n", seconds,
              std::string(code.begin(), code.end()).c_str(), window.Frames());
  return code == u"0" ? 0 : 1;
}
