// Command worker threads.
#include "framework/workers.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "framework/runtime.h"
#include "kestrel/plugin_api.h"

namespace kestrel {
namespace {

using Clock = std::chrono::steady_clock;

// A parked worker tries for its next command this long before it sleeps, and
// a synchronous caller for its completion: back-to-back calls then hand over
// without waking a sleeping CPU (tens of microseconds on a virtual machine).
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(50);

void SpinThenAcquire(std::binary_semaphore& semaphore) {
  if (platform::SpinningHelps()) {
    const Clock::time_point deadline = Clock::now() + kSpinBeforeSleeping;
    do {
      if (semaphore.try_acquire()) return;
    } while (Clock::now() < deadline);
  }
  semaphore.acquire();
}

// The finishing steps, also when the body unwinds the thread: unregister,
// destroy the context, wake whoever waits for commands to end.
void Finish(CommandTask& task, bool registered) {
  if (registered) task.runtime->threads.Remove(task.id);
  task.context.reset();
  task.runtime->stop.Notify();
  if (task.completion != nullptr) task.completion->release();
}

void RunCommand(CommandTask& task) {
  struct Finisher {
    CommandTask& task;
    ~Finisher() { Finish(task, true); }
  } finisher{task};
  std::int32_t code;
  try {
    code = task.entry(*task.instance->session, *task.context);
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must unwind
  } catch (...) {
    code = ERR_UNKNOWN_EXCEPTION;
  }
  try {
    task.context->ReportResult(code);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    // Out of memory while reporting: the result is lost, the call still ends.
  }
}

}  // namespace

struct WorkerPool::Worker {
  // Keeps the pool for as long as the thread runs.
  std::shared_ptr<WorkerPool> pool;
  platform::ThreadHandle handle;
  // Handed over with one release of `wake`: the next command, or none and
  // `exit` set.
  std::shared_ptr<CommandTask> task;
  bool exit = false;
  std::binary_semaphore wake{0};
};

WorkerPool::WorkerPool() = default;

WorkerPool::~WorkerPool() {
  // Only reached once every thread has been joined or has detached itself.
  for (auto& worker : workers_) platform::DetachThread(worker->handle);
}

void WorkerPool::Main(void* raw) {
  Worker& worker = *static_cast<Worker*>(raw);
  WorkerPool& pool = *worker.pool;
  for (;;) {
    std::shared_ptr<CommandTask> task = std::move(worker.task);
    if (task == nullptr) break;
    RunCommand(*task);
    task.reset();
    if (!pool.Park(worker)) break;
    SpinThenAcquire(worker.wake);
    if (worker.exit) break;
  }
  pool.End(worker);
}

bool WorkerPool::Park(Worker& worker) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_ || parked_.size() >= kMaxParkedWorkers) return false;
  parked_.push_back(&worker);
  return true;
}

void WorkerPool::End(Worker& worker) {
  std::shared_ptr<WorkerPool> keep = std::move(worker.pool);
  std::unique_ptr<Worker> self;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!abandoned_) {
      ended_.push_back(&worker);  // joined by the next Run or by Close
      return;
    }
    // Nobody joins any more: the thread cleans up after itself.
    platform::DetachThread(worker.handle);
    auto it = std::find_if(workers_.begin(), workers_.end(),
                           [&](const std::unique_ptr<Worker>& w) { return w.get() == &worker; });
    if (it != workers_.end()) {
      self = std::move(*it);
      workers_.erase(it);
    }
  }
  self.reset();
  keep.reset();  // may destroy the pool: nothing of it is touched after this
}

void WorkerPool::JoinEnded() {
  std::vector<Worker*> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended.swap(ended_);
  }
  if (ended.empty()) return;
  for (Worker* worker : ended) platform::JoinThread(worker->handle);
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(workers_, [&](const std::unique_ptr<Worker>& w) {
    return std::find(ended.begin(), ended.end(), w.get()) != ended.end();
  });
}

bool WorkerPool::Run(std::shared_ptr<CommandTask> task, bool* anyAttemptFailed) {
  *anyAttemptFailed = false;
  JoinEnded();
  std::unique_lock<std::mutex> lock(mutex_);
  if (closing_) return false;
  if (!parked_.empty()) {
    Worker* worker = parked_.back();
    parked_.pop_back();
    worker->task = std::move(task);
    lock.unlock();
    worker->wake.release();
    return true;
  }
  // The handle is stored under the lock, so the thread's End never sees a
  // worker without it.
  auto worker = std::make_unique<Worker>();
  worker->pool = shared_from_this();
  const platform::Placement placement = task->placement;
  worker->task = std::move(task);
  if (!CreateThreadWithRetries(&WorkerPool::Main, worker.get(), &worker->handle, anyAttemptFailed,
                               placement)) {
    return false;
  }
  workers_.push_back(std::move(worker));
  return true;
}

bool WorkerPool::Close(int milliseconds) {
  std::vector<Worker*> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    for (Worker* worker : parked_) {
      worker->exit = true;
      worker->wake.release();
    }
    parked_.clear();
    for (auto& worker : workers_) all.push_back(worker.get());
    ended_.clear();  // joined below with the others
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<Worker*> running;
  for (Worker* worker : all) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    if (!platform::JoinThreadFor(worker->handle, wait)) running.push_back(worker);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A thread that ended after its timed join gave up is joined now (it no
  // longer needs the lock).
  for (Worker* worker : ended_) {
    auto it = std::find(running.begin(), running.end(), worker);
    if (it == running.end()) continue;
    platform::JoinThread(worker->handle);
    running.erase(it);
  }
  ended_.clear();
  std::erase_if(workers_, [&](const std::unique_ptr<Worker>& w) {
    return std::find(running.begin(), running.end(), w.get()) == running.end();
  });
  if (running.empty()) return true;
  abandoned_ = true;
  return false;
}

int WorkerPool::Threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(workers_.size());
}

bool CreateThreadWithRetries(platform::ThreadMain main, void* argument,
                             platform::ThreadHandle* handle, bool* anyAttemptFailed,
                             platform::Placement placement) {
  *anyAttemptFailed = false;
  for (int attempt = 0; attempt < kThreadAttempts; ++attempt) {
    if (platform::CreateThread(main, argument, handle, placement)) return true;
    *anyAttemptFailed = true;
    platform::SleepMilliseconds(kThreadRetryMilliseconds);
  }
  return false;
}

bool StartWorker(const std::shared_ptr<CommandTask>& task) {
  task->id = task->runtime->nextWorkerId.fetch_add(1, std::memory_order_relaxed);
  // The worker is listed before it is handed over, so its body never runs
  // unlisted.
  bool registered = true;
  try {
    task->runtime->threads.Insert(task->id, WorkerEntry{});
  } catch (...) {
    registered = false;  // out of memory: the worker runs unlisted rather than never
  }
  bool anyFailed = false;
  bool started = false;
  try {
    started = task->runtime->workers->Run(task, &anyFailed);
  } catch (...) {
    started = false;  // out of memory
  }
  if (anyFailed) platform::SleepMilliseconds(kThreadRetryMilliseconds);
  if (!started) {
    try {
      task->context->ReportResult(ERR_RESOURCE);
    } catch (...) {
      // Out of memory: the -6 notification is lost; the caller still gets -6.
    }
    Finish(*task, registered);
    return false;
  }
  return true;
}

void AwaitCompletion(std::binary_semaphore& completion) {
  SpinThenAcquire(completion);
}

}  // namespace kestrel
