// Runtime: everything the plug-in keeps for the life of the loaded library:
// the registry, the worker threads, the notification sender, the host
// window. One exists between library load and unload; command workers hold a
// reference, so a worker that outlives an unload never touches freed state.
#ifndef KESTREL_FRAMEWORK_RUNTIME_H_
#define KESTREL_FRAMEWORK_RUNTIME_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/notification_sender.h"
#include "framework/plugin_registry.h"
#include "framework/registry_table.h"
#include "framework/stop_signal.h"

namespace kestrel {

// What the thread registry holds per worker: nothing beyond its id.
struct WorkerEntry {};

struct Runtime {
  PluginRegistry registry;
  // The id of every command worker from its registration until its finishing
  // steps; its count is Plugin_Commands_Pending. Workers are detached, so
  // nothing but the listing itself is kept.
  RegistryTable<std::uint32_t, WorkerEntry> threads;
  NotificationSender sender;
  // The notification window; read whenever a notification is raised.
  std::atomic<std::int32_t> window{0};
  StopSignal stop;
  std::atomic<std::uint32_t> nextWorkerId{1};
};

// The runtime of the loaded library (null outside load .. unload).
std::shared_ptr<Runtime> CurrentRuntime();

// Library load: creates the runtime, registers the properties, runs
// `registerCatalogue` (see catalogue.h), starts the sender.
void LoadRuntime(void (*registerCatalogue)());
// Library unload: asks running commands to stop and waits for them (2 s at
// most), stops the sender, delivers what is still queued, drops the runtime.
void UnloadRuntime();

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_RUNTIME_H_
