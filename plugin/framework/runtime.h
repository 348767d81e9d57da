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
#include "framework/notification_window.h"
#include "framework/plugin_registry.h"
#include "framework/registry_table.h"
#include "framework/stop_signal.h"
#include "framework/workers.h"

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
  NotificationWindow window;
  StopSignal stop;
  // Shared with the worker threads, which keep it while they run.
  std::shared_ptr<WorkerPool> workers = std::make_shared<WorkerPool>();
  std::atomic<std::uint32_t> nextWorkerId{1};
};

// The runtime of the loaded library (null outside load .. unload).
std::shared_ptr<Runtime> CurrentRuntime();

// Library load: creates the runtime, registers the properties, runs
// `registerCatalogue` (see catalogue.h), starts the sender.
void LoadRuntime(void (*registerCatalogue)());
// Library unload: asks running commands to stop and waits (2 s at most)
// until every worker thread has ended, stops the sender, delivers what is
// still queued and drops the runtime. True when no worker thread is left, so
// the library's code may go; false when a command is stuck: its thread still
// runs this library's code, which must then stay mapped, and its runtime
// lives on until it ends (raising nothing any more).
bool UnloadRuntime();

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_RUNTIME_H_
