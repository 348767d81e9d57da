// Windows threads behind the thread layer.
//
// The library may be unloaded while its threads exist, and its unload runs
// under the loader lock, where waiting for a thread to exit deadlocks (an
// exiting thread needs that lock). So a joinable thread, once its main has
// returned, says so and waits in the same system call (SignalObjectAndWait),
// holding no lock and running none of this library's code:
//   - a join outside the unload lets it go on and exit normally, and waits
//     for that;
//   - a join during the unload (SetThreadExitsBlocked) ends it there with
//     TerminateThread, which needs no loader lock. A timed join that runs out
//     of time then ends a thread that is still running as well: the library's
//     code is about to be unmapped under it, and ending it is the only way it
//     cannot crash the host afterwards. A thread that has not started yet
//     waits for the loader lock to start, so it never would: it is ended at
//     once, before it runs any of this library's code. A plain join during
//     the unload is timed as well: a thread that waits for the loader lock
//     (as the system's own code may, e.g. when it loads a library on first
//     use) would otherwise never finish.
// The threads' own code takes no loader lock: what it looks up in the system
// (SetThreadDescription) is looked up once, as the library loads.
// A detached thread holds a reference on this module until it ends, through
// FreeLibraryAndExitThread, so its code cannot be unmapped under it.
// While a join waits it handles messages sent to the calling thread's
// windows, so a thread that is sending one of them a message can still end.
#include <windows.h>

#include <atomic>
#include <new>

#include "platform/threads/threads.h"

namespace kestrel::platform {
namespace {

std::atomic<int> failuresToInject{0};
std::atomic<bool> exitsBlocked{false};
std::atomic<bool> otherThreadsEnded{false};

// 1 MiB of stack reserved per thread, the platform's usual default.
constexpr SIZE_T kStackBytes = 1u << 20;
constexpr DWORD kTerminatedExitCode = 0xFFFFFFFF;
// How long a join waits for a terminated thread's handle to be signalled.
constexpr DWORD kTerminationWaitMilliseconds = 5000;
// How long an untimed join during the unload waits for the thread's main to
// return before it ends the thread.
constexpr DWORD kUnloadJoinMilliseconds = 2000;

// SetThreadDescription exists from Windows 10 on; looked up, not linked.
// GetModuleHandleW takes the loader lock, so this runs as the library loads
// (under that lock already), never on a thread the unload may be waiting for.
using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
Describe LookUpDescribe() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<Describe>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
}
const Describe describeThread = LookUpDescribe();

bool TakeInjectedFailure() {
  int left = failuresToInject.load(std::memory_order_relaxed);
  while (left > 0) {
    if (failuresToInject.compare_exchange_weak(left, left - 1)) return true;
  }
  return false;
}

// What a joinable thread and its joiner share.
struct Joinable {
  HANDLE thread = nullptr;
  HANDLE finished = nullptr;  // set by the thread when main has returned
  HANDLE release = nullptr;   // set by the joiner (or detach): the thread may exit
  HANDLE started = nullptr;   // set by the thread as it starts running its main
  std::atomic<bool> detached{false};
};

void FreeJoinable(Joinable* j) {
  if (j->thread != nullptr) CloseHandle(j->thread);
  if (j->finished != nullptr) CloseHandle(j->finished);
  if (j->release != nullptr) CloseHandle(j->release);
  if (j->started != nullptr) CloseHandle(j->started);
  delete j;
}

struct Start {
  ThreadMain main = nullptr;
  void* argument = nullptr;
  Joinable* joinable = nullptr;  // null: detached
  HMODULE pin = nullptr;         // detached: the reference the thread drops at its end
};

DWORD WINAPI Trampoline(void* raw) {
  Start start = *static_cast<Start*>(raw);
  delete static_cast<Start*>(raw);
  if (start.joinable != nullptr) SetEvent(start.joinable->started);
  start.main(start.argument);
  if (start.joinable == nullptr) FreeLibraryAndExitThread(start.pin, 0);
  Joinable* j = start.joinable;
  SignalObjectAndWait(j->finished, j->release, INFINITE, FALSE);
  // Released: by a join (which owns the record) or by a detach (then the
  // thread does).
  if (j->detached.load(std::memory_order_acquire)) FreeJoinable(j);
  return 0;
}

HMODULE PinThisModule() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&Trampoline), &module)) {
    return nullptr;
  }
  return module;
}

// Waits up to `milliseconds` (INFINITE: no limit) for a joined thread's main
// to return, or for the thread to be gone without that (the system ends every
// other thread before the library's exit code runs at process exit), handling
// messages sent to this thread's windows meanwhile. True when either happened.
bool WaitHandlingSentMessages(const Joinable& j, DWORD milliseconds) {
  const HANDLE handles[2] = {j.finished, j.thread};
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD left = INFINITE;
    if (milliseconds != INFINITE) {
      const ULONGLONG spent = GetTickCount64() - start;
      left = spent >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - spent);
    }
    const DWORD r = MsgWaitForMultipleObjectsEx(2, handles, left, QS_SENDMESSAGE, 0);
    if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1) return true;
    if (r != WAIT_OBJECT_0 + 2) return false;  // time-out or failure
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// Ends a joined thread whose main has returned (or, during the unload, one
// whose time is up) and frees what it shared with the joiner.
void Finish(ThreadHandle& handle, bool mainReturned) {
  auto* j = reinterpret_cast<Joinable*>(handle.native);
  if (mainReturned && !exitsBlocked.load(std::memory_order_acquire)) {
    SetEvent(j->release);
    WaitForSingleObject(j->thread, INFINITE);
  } else {
    TerminateThread(j->thread, kTerminatedExitCode);
    WaitForSingleObject(j->thread, kTerminationWaitMilliseconds);
  }
  FreeJoinable(j);
  handle.valid = false;
  handle.native = 0;
}

// How long a join during the unload waits for a thread to show that it has
// started; one that has not by then is held by the loader.
constexpr DWORD kStartWaitMilliseconds = 200;

// During the unload: whether the thread runs (or ran) its main, or is gone. A
// thread that cannot start is ended at once.
bool StartedOrEnded(ThreadHandle& handle) {
  auto* j = reinterpret_cast<Joinable*>(handle.native);
  const HANDLE handles[2] = {j->started, j->thread};
  const DWORD r = WaitForMultipleObjects(2, handles, FALSE, kStartWaitMilliseconds);
  if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1) return true;
  Finish(handle, false);
  return false;
}

}  // namespace

bool CreateThread(ThreadMain main, void* argument, ThreadHandle* handle, Placement) {
  if (TakeInjectedFailure()) return false;
  auto* start = new (std::nothrow) Start{main, argument, nullptr, nullptr};
  if (start == nullptr) return false;
  if (handle != nullptr) {
    auto* j = new (std::nothrow) Joinable{};
    if (j != nullptr) {
      j->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      j->release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      j->started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    if (j == nullptr || j->finished == nullptr || j->release == nullptr || j->started == nullptr) {
      if (j != nullptr) FreeJoinable(j);
      delete start;
      return false;
    }
    start->joinable = j;
  } else {
    start->pin = PinThisModule();
    if (start->pin == nullptr) {
      delete start;
      return false;
    }
  }
  DWORD id = 0;
  HANDLE thread = ::CreateThread(nullptr, kStackBytes, &Trampoline, start,
                                 CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  if (thread == nullptr) {
    if (start->pin != nullptr) FreeLibrary(start->pin);
    if (start->joinable != nullptr) FreeJoinable(start->joinable);
    delete start;
    return false;
  }
  if (start->joinable != nullptr) {
    start->joinable->thread = thread;
    handle->native = reinterpret_cast<std::uintptr_t>(start->joinable);
    handle->valid = true;
    ResumeThread(thread);
  } else {
    ResumeThread(thread);
    CloseHandle(thread);
  }
  return true;
}

void JoinThread(ThreadHandle& handle) {
  if (!handle.valid) return;
  if (exitsBlocked.load(std::memory_order_acquire) && !StartedOrEnded(handle)) return;
  auto* j = reinterpret_cast<Joinable*>(handle.native);
  const bool unloading = exitsBlocked.load(std::memory_order_acquire);
  const bool returned =
      WaitHandlingSentMessages(*j, unloading ? kUnloadJoinMilliseconds : INFINITE);
  Finish(handle, returned);
}

bool JoinThreadFor(ThreadHandle& handle, int milliseconds) {
  if (!handle.valid) return true;
  if (exitsBlocked.load(std::memory_order_acquire) && !StartedOrEnded(handle)) return true;
  auto* j = reinterpret_cast<Joinable*>(handle.native);
  const bool returned =
      WaitHandlingSentMessages(*j, milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds));
  if (!returned && !exitsBlocked.load(std::memory_order_acquire)) return false;
  Finish(handle, returned);
  return true;
}

void DetachThread(ThreadHandle& handle) {
  if (!handle.valid) return;
  auto* j = reinterpret_cast<Joinable*>(handle.native);
  handle.valid = false;
  handle.native = 0;
  j->detached.store(true, std::memory_order_release);
  // From here on the thread owns the record; this is the last touch.
  SetEvent(j->release);
}

bool RaiseCurrentThreadPriority() {
  // The top of the normal (not real-time) range within this process's class.
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

bool SpinningHelps() {
  // Trivially destructible, so nothing is registered for thread exit.
  thread_local int cpus = 0;
  thread_local ULONGLONG checked = 0;
  const ULONGLONG now = GetTickCount64();
  if (cpus == 0 || now - checked > 100) {
    DWORD_PTR process = 0, system = 0;
    cpus = 1;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
      int n = 0;
      for (DWORD_PTR m = process; m != 0; m &= m - 1) ++n;
      cpus = n > 0 ? n : 1;
    }
    checked = now;
  }
  return cpus > 1;
}

void NameCurrentThread(const char* name) {
  if (describeThread == nullptr) return;
  wchar_t wide[16] = {};
  for (int i = 0; i < 15 && name[i] != '\0'; ++i) wide[i] = static_cast<unsigned char>(name[i]);
  describeThread(GetCurrentThread(), wide);
}

void SleepMilliseconds(int milliseconds) {
  Sleep(milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds));
}

void FailNextThreadCreations(int count) {
  failuresToInject.store(count < 0 ? 0 : count, std::memory_order_relaxed);
}

void SetThreadExitsBlocked(bool blocked) {
  exitsBlocked.store(blocked, std::memory_order_release);
}

bool OtherThreadsEnded() {
  return otherThreadsEnded.load(std::memory_order_acquire);
}

void SetOtherThreadsEnded() {
  otherThreadsEnded.store(true, std::memory_order_release);
}

}  // namespace kestrel::platform
