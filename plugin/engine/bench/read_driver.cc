// Times one download (or upload) through the real libHTTP.so, as a host runs
// it: the plug-in is loaded with dlopen, the session configured with
// DispatchSync, and "read" started with Dispatch; the time runs from the
// Dispatch to the notification of Read's result code, every progress
// notification delivered to a socket-pair window on the way.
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
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "host_window.h"
#include "kestrel/sys_string.h"
#include "packed_list.h"
#include "plugin_loader.h"

namespace {

using kestrel::host::HostWindow;
using kestrel::host::LoadedPlugin;
using kestrel::host::Notification;

std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

struct Outcome {
  std::mutex mutex;
  std::condition_variable arrived;
  long notifications = 0;
  std::atomic<bool> done{false};
  std::u16string code;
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

  Outcome outcome;
  HostWindow window;
  std::string error;
  if (!window.Open(
          [&outcome](const Notification& n) {
            std::lock_guard<std::mutex> lock(outcome.mutex);
            ++outcome.notifications;
            if (n.variable == u"rc") {
              outcome.code = n.text;
              outcome.done = true;
              outcome.arrived.notify_all();
            }
          },
          &error)) {
    std::fprintf(stderr, "read_driver: %s\n", error.c_str());
    return 1;
  }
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
  // Like the window's reader, the wait tries for a moment before it sleeps,
  // as a host's busy message loop would.
  auto run = [&](const char16_t* command) {
    client.Async(command, u"rc");
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
    while (!outcome.done.load() && std::chrono::steady_clock::now() < spinUntil) {
    }
    std::unique_lock<std::mutex> lock(outcome.mutex);
    outcome.arrived.wait(lock, [&] { return outcome.done.load(); });
    outcome.done = false;
    return outcome.code == u"0";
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
  window.Close();
  std::printf("seconds=%.4f code=%s notifications=%ld\n", seconds,
              std::string(outcome.code.begin(), outcome.code.end()).c_str(), outcome.notifications);
  return outcome.code == u"0" ? 0 : 1;
}
