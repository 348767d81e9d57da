// Command workers: every command body runs on a thread of its own, for
// Dispatch and DispatchSync alike.
#ifndef KESTREL_FRAMEWORK_WORKERS_H_
#define KESTREL_FRAMEWORK_WORKERS_H_

#include <cstdint>
#include <memory>
#include <semaphore>

#include "framework/call_context.h"
#include "framework/command_model.h"
#include "platform/threads/threads.h"

namespace kestrel {

struct Runtime;
struct Instance;

// How many times thread creation is tried, and the wait after each failure.
inline constexpr int kThreadAttempts = 10;
inline constexpr int kThreadRetryMilliseconds = 10;

// Creates a thread with up to kThreadAttempts attempts, waiting
// kThreadRetryMilliseconds after each failure; joinable when given a handle
// (see platform::CreateThread). True when created.
bool CreateThreadWithRetries(platform::ThreadMain main, void* argument,
                             platform::ThreadHandle* handle, bool* anyAttemptFailed,
                             platform::Placement placement = platform::Placement::kAnywhere);

struct CommandTask {
  CommandEntry entry = nullptr;
  std::shared_ptr<Instance> instance;
  std::unique_ptr<CallContext> context;
  std::shared_ptr<Runtime> runtime;
  std::uint32_t id = 0;
  // A synchronous caller sleeps until the worker is done: start it there.
  platform::Placement placement = platform::Placement::kAnywhere;
  // DispatchSync only: released once the finishing steps (unregistering,
  // destroying the context) have run. Shared, so that the worker may still
  // be inside release() when the waiting caller has already returned.
  std::shared_ptr<std::binary_semaphore> completion;
};

// Starts the task's worker: registers it in the thread registry, then
// creates the (detached) thread that runs the body. The finishing steps have
// run once the task's completion semaphore is released. When no thread could
// be created, -6 is reported through the context, the context is destroyed,
// the completion semaphore is released and false is returned.
bool StartWorker(const std::shared_ptr<CommandTask>& task);

// Worker threads alive in this process (counted until their thread-exit
// steps); for tests that reload the library.
std::int32_t LiveWorkerThreads();

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_WORKERS_H_
