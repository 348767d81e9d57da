// POSIX threads behind the thread layer.
#include "platform/threads/threads.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

namespace kestrel::platform {
namespace {

std::atomic<int> failuresToInject{0};

// The stack size of every thread: 1 MiB, the usual default of the platform
// the plug-in comes from. Much smaller than the 8 MiB of POSIX threads here,
// so that the C library can keep finished stacks for reuse instead of
// mapping and unmapping one per command.
constexpr std::size_t kStackBytes = 1u << 20;

// Takes one injected failure, if any is left.
bool TakeInjectedFailure() {
  int left = failuresToInject.load(std::memory_order_relaxed);
  while (left > 0) {
    if (failuresToInject.compare_exchange_weak(left, left - 1)) return true;
  }
  return false;
}

struct Start {
  ThreadMain main;
  void* argument;
};

void* Trampoline(void* raw) {
  Start start = *static_cast<Start*>(raw);
  delete static_cast<Start*>(raw);
  start.main(start.argument);
  return nullptr;
}

}  // namespace

bool CreateThread(ThreadMain main, void* argument, bool joinable, ThreadHandle* handle) {
  if (TakeInjectedFailure()) return false;
  auto* start = new (std::nothrow) Start{main, argument};
  if (start == nullptr) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete start;
    return false;
  }
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_attr_setdetachstate(&attributes,
                              joinable ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attributes, Trampoline, start);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete start;
    return false;
  }
  if (joinable && handle != nullptr) {
    handle->native = static_cast<std::uintptr_t>(thread);
    handle->valid = true;
  }
  return true;
}

void JoinThread(ThreadHandle& handle) {
  if (!handle.valid) return;
  pthread_join(static_cast<pthread_t>(handle.native), nullptr);
  handle.valid = false;
}

bool RaiseCurrentThreadToTimeCritical() {
  sched_param parameters{};
  parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
}

void SleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void FailNextThreadCreations(int count) {
  failuresToInject.store(count < 0 ? 0 : count, std::memory_order_relaxed);
}

}  // namespace kestrel::platform
