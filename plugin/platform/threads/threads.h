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
// Waits at most `milliseconds` for a joinable thread to end; true (and the
// handle released) when it has ended, false when it still runs.
bool JoinThreadFor(ThreadHandle& handle, int milliseconds);
// Lets a joinable thread clean up after itself when it ends; releases the
// handle. A thread may detach itself.
void DetachThread(ThreadHandle& handle);

// Raises the calling thread a little above the process's other threads
// where the system allows it, within normal time-shared scheduling: never a
// real-time class, which on a busy or single CPU would shut out the very
// threads it waits for. False when refused (harmless).
bool RaiseCurrentThreadPriority();

// Whether waiting by trying again for a few microseconds can pay off: only
// when the calling thread may run on more than one CPU (on one, trying again
// just keeps the awaited thread from running). Cheap; looked up afresh every
// 100 ms.
bool SpinningHelps();

// Names the calling thread for debuggers and process listings (the first 15
// bytes of `name` are kept).
void NameCurrentThread(const char* name);

void SleepMilliseconds(int milliseconds);

// True once the process exits with the library still loaded on a system that
// has already ended the library's other threads by then (Windows). Such a
// thread may have been ended while it held a lock, so teardown code must
// then neither lock nor wait for anything. Always false on Linux, where
// static teardown runs while the threads still exist.
bool OtherThreadsEnded();

#if defined(_WIN32)
// Set while the library unloads under the loader lock, where no thread can
// finish exiting (exiting needs that lock). Joins then end the joined thread
// where it waits to exit, and a timed join ends a thread that is still
// running when its time is up. Windows only.
void SetThreadExitsBlocked(bool blocked);
// Called as the library learns of the process's exit (DllMain's detach with
// a non-null reserved pointer): from here on OtherThreadsEnded() is true.
void SetOtherThreadsEnded();
#endif

// Test seam: the next `count` calls of CreateThread fail without creating a
// thread (0 restores normal behaviour).
void FailNextThreadCreations(int count);

}  // namespace kestrel::platform

#endif  // KESTREL_PLATFORM_THREADS_H_
