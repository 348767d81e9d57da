// Load and unload of the plug-in's process-wide state.
#include "framework/runtime.h"

#include "framework/properties.h"
#include "framework/workers.h"

namespace kestrel {
namespace {

// Holds a value that is never destroyed by static teardown. At process exit
// the C library runs the static destructors of a loaded library before its
// finalisers, so a plain global would be gone when UnloadRuntime runs.
template <typename T>
union NoDestructor {
  constexpr NoDestructor() : value() {}
  ~NoDestructor() {}
  T value;
};

// Written only while the library loads and unloads, when no export runs.
// Constant-initialised, so it is ready before any initialiser runs.
constinit NoDestructor<std::shared_ptr<Runtime>> current;

// How long unload waits for running commands to end after asking them to stop.
constexpr int kUnloadWaitMilliseconds = 2000;

}  // namespace

std::shared_ptr<Runtime> CurrentRuntime() {
  return current.value;
}

void LoadRuntime(void (*registerCatalogue)()) {
  current.value = std::make_shared<Runtime>();
  RegisterPluginProperties();
  if (registerCatalogue != nullptr) registerCatalogue();
  current.value->sender.Start();
}

bool UnloadRuntime() {
  std::shared_ptr<Runtime> runtime = std::move(current.value);
  if (runtime == nullptr) return true;
  // Commands cannot be killed safely: ask them to stop and give them a
  // moment, then wait for their threads to be gone, not just unregistered,
  // since this library's code is about to be unmapped.
  runtime->stop.libraryStopping.store(true, std::memory_order_release);
  runtime->stop.Notify();
  const bool allEnded = runtime->workers->Close(kUnloadWaitMilliseconds);
  runtime->sender.Stop();
  runtime->sender.Drain();
  // A stuck worker holds its own reference; the registry and the sessions go
  // when it ends.
  return allEnded;
}

}  // namespace kestrel
