// Throughput of the two hot paths, through the real exports of the test
// plug-in: a synchronous call of a trivial command (one worker thread per
// call), and notifications through the socket window to a host that
// answers at once.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host_window.h"
#include "packed_list.h"
#include "plugin_loader.h"

namespace {

using kestrel::SysString;

SysString Sys(const std::u16string& text) {
  return kestrel::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

std::u16string Number(long long n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

struct Host {
  kestrel::host::HostWindow window;
  kestrel::host::LoadedPlugin plugin;
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> outOfOrder{0};
  std::atomic<long long> last{0};

  bool Open() {
    std::string error;
    if (!window.Open(
            [this](const kestrel::host::Notification& n) {
              if (n.variable == u"n") {
                long long value = std::stoll(std::string(n.text.begin(), n.text.end()));
                if (value != last.load() + 1) ++outOfOrder;
                last = value;
              }
              ++received;
            },
            &error) ||
        !plugin.Open(KESTREL_TEST_PLUGIN, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    SysString w = Sys(Number(window.WindowValue()));
    plugin.Exports().set(u"Plugin_Window", w);
    kestrel::SysFreeString(w);
    return plugin.Exports().onLoad(u"t") == 0;
  }
};

void BM_DispatchSyncTrivialCommand(benchmark::State& state) {
  Host host;
  if (!host.Open()) {
    state.SkipWithError("cannot load the test plug-in");
    return;
  }
  SysString request = Sys(u"t.nothing," + kestrel::host::Pack({u""}));
  SysString reply = nullptr;
  for (auto _ : state) {
    std::int32_t rc = host.plugin.Exports().dispatchSync(request, &reply);
    if (rc != 0) state.SkipWithError("the call failed");
    benchmark::DoNotOptimize(reply);
  }
  kestrel::SysFreeString(reply);
  kestrel::SysFreeString(request);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchSyncTrivialCommand)->UseRealTime();

// The floor of the call above: creating and joining one bare thread.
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

// One asynchronous command sends `range(0)` notifications; the iteration
// ends when the host has handled all of them and the result code.
void BM_NotificationsThroughTheWindow(benchmark::State& state) {
  Host host;
  if (!host.Open()) {
    state.SkipWithError("cannot load the test plug-in");
    return;
  }
  const long long count = state.range(0);
  SysString request =
      Sys(u"t.count," + kestrel::host::Pack({u"done", u"variable", u"n", u"count", Number(count)}));
  std::uint64_t expected = 0;
  for (auto _ : state) {
    host.last = 0;
    expected += static_cast<std::uint64_t>(count) + 1;
    host.plugin.Exports().dispatch(request);
    while (host.received.load() < expected) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  kestrel::SysFreeString(request);
  if (host.outOfOrder.load() != 0) state.SkipWithError("notifications out of order");
  state.SetItemsProcessed(static_cast<std::int64_t>(expected));
}
BENCHMARK(BM_NotificationsThroughTheWindow)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
