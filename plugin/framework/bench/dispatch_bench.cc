// Throughput of the two hot paths, through the real exports of the test
// plug-in and a plain host (tests/plain_host.h), each beside its bare
// reference measured in the same run:
//   DispatchSync of a trivial command     vs  creating and joining a thread
//   notifications to a host answering     vs  the same frames sent and answered
//     at once                                 by two threads of this process
// and the cost of the window identity check of every message.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plain_host.h"

namespace {

using kestrel::plain::Digits;
using kestrel::plain::Request;

// A host that answers at once tries its socket for a moment before it
// sleeps, where more than one CPU is usable (as the plug-in does).
int HostSpinMicroseconds() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return CPU_COUNT(&set) > 1 ? 100 : 0;
}

struct Host {
  kestrel::plain::Window window;
  kestrel::plain::Plugin plugin;

  bool Open() {
    window.keepFrames = false;
    window.spinMicroseconds = HostSpinMicroseconds();
    std::string error;
    if (!window.Open() || !plugin.Open(KESTREL_TEST_PLUGIN, &error)) {
      std::fprintf(stderr, "cannot load the test plug-in: %s\n", error.c_str());
      return false;
    }
    return kestrel::plain::PointAt(plugin, window) && plugin.OnLoad(u"t") == 0;
  }
};

void BM_DispatchSyncTrivialCommand(benchmark::State& state) {
  Host host;
  if (!host.Open()) {
    state.SkipWithError("cannot load the test plug-in");
    return;
  }
  const std::u16string request = Request(u"t.nothing", u"");
  for (auto _ : state) {
    if (host.plugin.DispatchSync(request) != 0) state.SkipWithError("the call failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchSyncTrivialCommand)->UseRealTime();

void* NoWork(void*) {
  return nullptr;
}
void BM_BareThreadCreateJoin(benchmark::State& state) {
  for (auto _ : state) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, NoWork, nullptr) != 0) state.SkipWithError("no thread");
    pthread_join(thread, nullptr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareThreadCreateJoin)->UseRealTime();

// One asynchronous command sends `range(0)` notifications (1, 2, ...); the
// iteration ends when the host has answered all of them and the result.
void BM_NotificationsThroughTheWindow(benchmark::State& state) {
  Host host;
  if (!host.Open()) {
    state.SkipWithError("cannot load the test plug-in");
    return;
  }
  const long long count = state.range(0);
  const std::u16string request =
      Request(u"t.count", u"done", {{u"variable", u"n"}, {u"count", Digits(count)}});
  std::size_t expected = 0;
  for (auto _ : state) {
    expected += static_cast<std::size_t>(count) + 1;
    host.plugin.Dispatch(request);
    // Polled, not awaited: a waiter would be woken by every frame.
    while (host.window.Count() < expected) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (host.window.Corrupt()) state.SkipWithError("a frame was corrupt");
  state.SetItemsProcessed(static_cast<std::int64_t>(expected));
}
BENCHMARK(BM_NotificationsThroughTheWindow)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same frames (the tag, then the packed pair n and its number) written to
// the same host by a bare loop on this thread, each answer awaited as the
// plug-in awaits it.
void BM_BareSocketRoundTrip(benchmark::State& state) {
  kestrel::plain::Window window;
  window.keepFrames = false;
  window.spinMicroseconds = HostSpinMicroseconds();
  if (!window.Open()) {
    state.SkipWithError("no socket");
    return;
  }
  const int fd = window.Number();
  const bool spin = HostSpinMicroseconds() > 0;
  const long long count = state.range(0);
  std::vector<unsigned char> frame;
  for (auto _ : state) {
    for (long long i = 1; i <= count; ++i) {
      const std::u16string payload =
          std::u16string(kestrel::kNotificationTag) + kestrel::plain::Pack({u"n", Digits(i)});
      const auto bytes = static_cast<std::uint32_t>(payload.size() * 2);
      frame.assign(kestrel::kFrameHeaderBytes + bytes, 0);
      const std::uint32_t header[4] = {kestrel::kMessageCopyData, 0, 0, bytes};
      std::memcpy(frame.data(), header, sizeof header);
      std::memcpy(frame.data() + kestrel::kFrameHeaderBytes, payload.data(), bytes);
      if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(frame.size())) {
        state.SkipWithError("send failed");
        return;
      }
      unsigned char answer[4];
      ssize_t n = -1;
      if (spin) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        do {
          n = recv(fd, answer, sizeof answer, MSG_DONTWAIT);
        } while (n < 0 && std::chrono::steady_clock::now() < until);
      }
      if (n < 0) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
        n = recv(fd, answer, sizeof answer, 0);
      }
      if (n != 4) {
        state.SkipWithError("no answer");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BareSocketRoundTrip)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

// What the window identity check adds to every message: one fstat() of the
// socket and a comparison of its device and inode.
void BM_WindowIdentityCheck(benchmark::State& state) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("no socket");
    return;
  }
  struct stat named;
  fstat(fds[1], &named);
  for (auto _ : state) {
    struct stat now;
    bool same = fstat(fds[1], &now) == 0 && S_ISSOCK(now.st_mode) && now.st_dev == named.st_dev &&
                now.st_ino == named.st_ino;
    benchmark::DoNotOptimize(same);
  }
  close(fds[0]);
  close(fds[1]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowIdentityCheck);

}  // namespace

BENCHMARK_MAIN();
