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
  bool widen = false;  // set the affinity below before running main
  cpu_set_t affinity;  // the creating thread's own, when widen is set
};

void* Trampoline(void* raw) {
  Start start = *static_cast<Start*>(raw);
  delete static_cast<Start*>(raw);
  if (start.widen) pthread_setaffinity_np(pthread_self(), sizeof start.affinity, &start.affinity);
  start.main(start.argument);
  return nullptr;
}

// Narrows the calling thread to the CPU it runs on, so that a thread created
// now starts there; keeps the old set in *saved. False when it cannot (more
// CPUs than a cpu_set_t holds, a refused call), and then nothing changed.
bool NarrowToCurrentCpu(cpu_set_t* saved) {
  if (pthread_getaffinity_np(pthread_self(), sizeof *saved, saved) != 0) return false;
  const int cpu = sched_getcpu();
  if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, saved)) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
}

}  // namespace

bool CreateThread(ThreadMain main, void* argument, ThreadHandle* handle, Placement placement) {
  if (TakeInjectedFailure()) return false;
  auto* start = new (std::nothrow) Start{main, argument, false, {}};
  if (start == nullptr) return false;
  // The new thread inherits the narrowed set and widens it to the caller's
  // own as its first step; the caller gets its own set back right after the
  // creation.
  if (placement == Placement::kNearCaller) start->widen = NarrowToCurrentCpu(&start->affinity);
  const bool narrowed = start->widen;
  cpu_set_t saved;
  if (narrowed) saved = start->affinity;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    if (narrowed) pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
    delete start;
    return false;
  }
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_attr_setdetachstate(
      &attributes, handle != nullptr ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attributes, Trampoline, start);
  pthread_attr_destroy(&attributes);
  if (narrowed) pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
  if (rc != 0) {
    delete start;
    return false;
  }
  if (handle != nullptr) {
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
