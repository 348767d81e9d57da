// Command workers: every command body runs on a thread of its own, for
// Dispatch and DispatchSync alike. A worker whose command has ended parks,
// waiting for the next command, instead of ending, so that a call does not
// pay for a new thread; a command that finds no parked worker gets a new one.
#ifndef KESTREL_FRAMEWORK_WORKERS_H_
#define KESTREL_FRAMEWORK_WORKERS_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

#include "framework/call_context.h"
#include "framework/command_model.h"
#include "platform/threads/threads.h"

namespace kestrel {

struct Runtime;
struct Instance;

// How many times thread creation is tried, and the wait after each failure.
inline constexpr int kThreadAttempts = 10;
inline constexpr int kThreadRetryMilliseconds = 10;
// Workers parked at most; one that finds this many parked ends instead.
inline constexpr std::size_t kMaxParkedWorkers = 16;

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
  // A synchronous caller sleeps until the worker is done: a new thread for it
  // starts there.
  platform::Placement placement = platform::Placement::kAnywhere;
  // DispatchSync only: released once the finishing steps (unregistering,
  // destroying the context) have run. Shared, so that the worker may still
  // be inside release() when the waiting caller has already returned.
  std::shared_ptr<std::binary_semaphore> completion;
};

// The worker threads of one loaded library.
class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
 public:
  WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Runs the task's body on a parked worker, else on a new thread. False
  // when there is none (no thread could be created, or the pool is closed).
  bool Run(std::shared_ptr<CommandTask> task, bool* anyAttemptFailed);

  // Library unload: no command is taken any more; parked workers end at
  // once, running ones as soon as their command returns. Waits at most
  // `milliseconds` for every worker thread to have ended (left this
  // library's code); true when all have. Threads that still run afterwards
  // clean up after themselves when they end.
  bool Close(int milliseconds);

  // Worker threads that have not been joined yet; for tests.
  int Threads() const;

 private:
  struct Worker;
  static void Main(void* worker);
  bool Park(Worker& worker);
  void End(Worker& worker);
  void JoinEnded();

  mutable std::mutex mutex_;
  std::vector<Worker*> parked_;                   // most recently parked last
  std::vector<std::unique_ptr<Worker>> workers_;  // every thread not yet joined
  std::vector<Worker*> ended_;                    // threads ending, to be joined
  bool closing_ = false;
  bool abandoned_ = false;  // Close gave up: ending threads detach themselves
};

// Starts the task's worker: registers it in the thread registry, then hands
// it to a worker thread that runs the body. The finishing steps have run
// once the task's completion semaphore is released. When no thread could be
// had, -6 is reported through the context, the context is destroyed, the
// completion semaphore is released and false is returned.
bool StartWorker(const std::shared_ptr<CommandTask>& task);

// Waits for a synchronous call's completion semaphore; tries it for a moment
// first where that can pay off.
void AwaitCompletion(std::binary_semaphore& completion);

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_WORKERS_H_
