// Thread layer: creating, joining and prioritising threads, behind a seam
// that tests can make fail.
#ifndef KESTREL_PLATFORM_THREADS_H_
#define KESTREL_PLATFORM_THREADS_H_

#include <cstdint>

namespace kestrel::platform {

using ThreadMain = void (*)(void* argument);

// An opaque handle of a joinable thread.
struct ThreadHandle {
  std::uintptr_t native = 0;
  bool valid = false;
};

// How a new thread is placed.
enum class Placement {
  kAnywhere,
  // For a caller that sleeps until the new thread is done: the thread starts
  // on the caller's CPU, which spares waking another, idle CPU (tens of
  // microseconds on a virtual machine), then may run anywhere the caller may.
  kNearCaller,
};

// Starts main(argument) on a new thread with a 1 MiB stack. Given a handle,
// the thread is joinable: it fills *handle and must be joined. Without one
// (null) the thread is detached and cleans up after itself. Returns true when
// the thread exists; on false main never runs.
bool CreateThread(ThreadMain main, void* argument, ThreadHandle* handle,
                  Placement placement = Placement::kAnywhere);

// Waits for a joinable thread to end and releases its handle.
void JoinThread(ThreadHandle& handle);

// Tries to raise the calling thread to the highest real-time priority; false
// when the system refuses (normal for unprivileged processes).
bool RaiseCurrentThreadToTimeCritical();

void SleepMilliseconds(int milliseconds);

// Test seam: the next `count` calls of CreateThread fail without creating a
// thread (0 restores normal behaviour).
void FailNextThreadCreations(int count);

}  // namespace kestrel::platform

#endif  // KESTREL_PLATFORM_THREADS_H_
