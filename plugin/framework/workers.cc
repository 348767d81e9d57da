// Command worker threads.
#include "framework/workers.h"

#include <cxxabi.h>

#include <atomic>
#include <utility>

#include "framework/runtime.h"
#include "kestrel/plugin_api.h"

namespace kestrel {
namespace {

std::atomic<std::int32_t> liveWorkerThreads{0};

// Every worker thread owns one of these thread-local objects. A thread-local
// with a destructor makes the dynamic loader keep this library mapped until
// the thread has ended, so a worker that is still running when the host
// unloads the library never executes unmapped code.
struct LibraryPin {
  bool held = false;
  void Hold() {
    if (!held) {
      held = true;
      liveWorkerThreads.fetch_add(1, std::memory_order_acq_rel);
    }
  }
  ~LibraryPin() {
    if (held) liveWorkerThreads.fetch_sub(1, std::memory_order_acq_rel);
  }
};

thread_local LibraryPin libraryPin;

// The finishing steps, also when the body unwinds the thread: unregister,
// destroy the context, wake whoever waits for commands to end.
void Finish(CommandTask& task, bool registered) {
  if (registered) task.runtime->threads.Remove(task.id);
  task.context.reset();
  task.runtime->stop.Notify();
  if (task.completion != nullptr) task.completion->release();
}

void WorkerMain(void* raw) {
  libraryPin.Hold();
  std::shared_ptr<CommandTask> task;
  {
    std::unique_ptr<std::shared_ptr<CommandTask>> holder(
        static_cast<std::shared_ptr<CommandTask>*>(raw));
    task = std::move(*holder);
  }
  struct Finisher {
    CommandTask& task;
    ~Finisher() { Finish(task, true); }
  } finisher{*task};
  std::int32_t code;
  try {
    code = task->entry(*task->instance->session, *task->context);
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must unwind
  } catch (...) {
    code = ERR_UNKNOWN_EXCEPTION;
  }
  try {
    task->context->ReportResult(code);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    // Out of memory while reporting: the result is lost, the call still ends.
  }
}

}  // namespace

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
  // The worker is listed before its thread exists, so its body never runs
  // unlisted. This is the "created suspended" start without a second
  // hand-over to the new thread (which would cost a wake-up per call).
  bool registered = true;
  try {
    task->runtime->threads.Insert(task->id, WorkerEntry{});
  } catch (...) {
    registered = false;  // out of memory: the worker runs unlisted rather than never
  }
  auto argument = std::make_unique<std::shared_ptr<CommandTask>>(task);
  bool anyFailed = false;
  bool created =
      CreateThreadWithRetries(&WorkerMain, argument.get(), nullptr, &anyFailed, task->placement);
  if (anyFailed) platform::SleepMilliseconds(kThreadRetryMilliseconds);
  if (!created) {
    argument.reset();
    try {
      task->context->ReportResult(ERR_RESOURCE);
    } catch (...) {
      // Out of memory: the -6 notification is lost; the caller still gets -6.
    }
    Finish(*task, registered);
    return false;
  }
  argument.release();  // the thread owns it now
  return true;
}

std::int32_t LiveWorkerThreads() {
  return liveWorkerThreads.load(std::memory_order_acquire);
}

}  // namespace kestrel
