// POSIX threads behind the thread layer.
#include "platform/threads/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

bool JoinThreadFor(ThreadHandle& handle, int milliseconds) {
  if (!handle.valid) return true;
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  if (pthread_timedjoin_np(static_cast<pthread_t>(handle.native), nullptr, &deadline) != 0) {
    return false;
  }
  handle.valid = false;
  return true;
}

void DetachThread(ThreadHandle& handle) {
  if (!handle.valid) return;
  pthread_detach(static_cast<pthread_t>(handle.native));
  handle.valid = false;
}

// Five nice steps: a clear preference among the process's own threads, far
// from what would starve them. The nice value is per thread on Linux.
constexpr int kRaisedNiceSteps = 5;

bool RaiseCurrentThreadPriority() {
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (nice == -1 && errno != 0) return false;
  const int raised = nice - kRaisedNiceSteps < -20 ? -20 : nice - kRaisedNiceSteps;
  return setpriority(PRIO_PROCESS, self, raised) == 0;
}

bool SpinningHelps() {
  using Clock = std::chrono::steady_clock;
  // Trivially destructible, so nothing is registered for thread exit.
  thread_local int cpus = 0;
  thread_local Clock::time_point checked;
  const Clock::time_point now = Clock::now();
  if (cpus == 0 || now - checked > std::chrono::milliseconds(100)) {
    cpu_set_t set;
    CPU_ZERO(&set);
    cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    checked = now;
  }
  return cpus > 1;
}

void NameCurrentThread(const char* name) {
  char shortName[16] = {};
  for (int i = 0; i < 15 && name[i] != '\0'; ++i) shortName[i] = name[i];
  pthread_setname_np(pthread_self(), shortName);
}

void SleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool OtherThreadsEnded() {
  return false;
}

void FailNextThreadCreations(int count) {
  failuresToInject.store(count < 0 ? 0 : count, std::memory_order_relaxed);
}

}  // namespace kestrel::platform
