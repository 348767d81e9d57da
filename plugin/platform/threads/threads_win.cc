// Windows threads behind the thread layer.
//
// The library may be unloaded while its threads run, and its unload runs
// under the loader lock, where waiting for a thread to exit deadlocks (an
// exiting thread needs that lock). So no thread here ever runs this library's
// code after it has said it is done:
//   - A detached thread holds a reference on the module that contains this
//     code from its creation on and ends with FreeLibraryAndExitThread, which
//     drops the reference and ends the thread without returning here. While
//     such a thread runs, the host's FreeLibrary cannot unmap the library.
//   - A joinable thread, when its main returns, signals that and parks in the
//     same system call (SignalObjectAndWait), holding no lock. JoinThread
//     waits for that signal, then terminates the parked thread, which needs
//     no loader lock. While it waits, JoinThread handles messages sent to the
//     calling thread's windows, so a thread that is sending one of them a
//     message can still finish.
#include <windows.h>

#include <atomic>
#include <new>

#include "platform/threads/threads.h"

namespace kestrel::platform {
namespace {

std::atomic<int> failuresToInject{0};

// 1 MiB of stack reserved per thread, the platform's usual default.
constexpr SIZE_T kStackBytes = 1u << 20;
constexpr DWORD kParkedExitCode = 0xFFFFFFFF;

bool TakeInjectedFailure() {
  int left = failuresToInject.load(std::memory_order_relaxed);
  while (left > 0) {
    if (failuresToInject.compare_exchange_weak(left, left - 1)) return true;
  }
  return false;
}

struct Start {
  ThreadMain main = nullptr;
  void* argument = nullptr;
  HMODULE pin = nullptr;      // detached: the reference this thread drops at its end
  HANDLE finished = nullptr;  // joinable: signalled when main has returned
  HANDLE never = nullptr;     // joinable: never signalled; the parked thread waits on it
};

// Both events of a joinable thread, kept together in its handle.
struct Joinable {
  HANDLE thread = nullptr;
  HANDLE finished = nullptr;
  HANDLE never = nullptr;
};

void CloseJoinable(Joinable* j) {
  if (j->thread != nullptr) CloseHandle(j->thread);
  if (j->finished != nullptr) CloseHandle(j->finished);
  if (j->never != nullptr) CloseHandle(j->never);
  delete j;
}

DWORD WINAPI Trampoline(void* raw) {
  Start start = *static_cast<Start*>(raw);
  delete static_cast<Start*>(raw);
  start.main(start.argument);
  if (start.finished != nullptr) {
    SignalObjectAndWait(start.finished, start.never, INFINITE, FALSE);
    return 0;  // not reached: JoinThread terminates the parked thread
  }
  FreeLibraryAndExitThread(start.pin, 0);
}

HMODULE PinThisModule() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&Trampoline), &module)) {
    return nullptr;
  }
  return module;
}

// Waits for `event`, handling messages sent to this thread's windows meanwhile.
void WaitHandlingSentMessages(HANDLE event) {
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_SENDMESSAGE, 0);
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

bool CreateThread(ThreadMain main, void* argument, ThreadHandle* handle, Placement) {
  if (TakeInjectedFailure()) return false;
  auto* start = new (std::nothrow) Start{main, argument, nullptr, nullptr, nullptr};
  if (start == nullptr) return false;
  Joinable* joinable = nullptr;
  if (handle != nullptr) {
    joinable = new (std::nothrow) Joinable{};
    if (joinable != nullptr) {
      joinable->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      joinable->never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    if (joinable == nullptr || joinable->finished == nullptr || joinable->never == nullptr) {
      if (joinable != nullptr) CloseJoinable(joinable);
      delete start;
      return false;
    }
    start->finished = joinable->finished;
    start->never = joinable->never;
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
    if (joinable != nullptr) CloseJoinable(joinable);
    delete start;
    return false;
  }
  if (joinable != nullptr) {
    joinable->thread = thread;
    handle->native = reinterpret_cast<std::uintptr_t>(joinable);
    handle->valid = true;
  }
  ResumeThread(thread);
  if (joinable == nullptr) CloseHandle(thread);
  return true;
}

void JoinThread(ThreadHandle& handle) {
  if (!handle.valid) return;
  auto* joinable = reinterpret_cast<Joinable*>(handle.native);
  WaitHandlingSentMessages(joinable->finished);
  // Parked inside SignalObjectAndWait: ending it there is safe.
  TerminateThread(joinable->thread, kParkedExitCode);
  WaitForSingleObject(joinable->thread, INFINITE);
  CloseJoinable(joinable);
  handle.valid = false;
  handle.native = 0;
}

bool RaiseCurrentThreadToTimeCritical() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

void SleepMilliseconds(int milliseconds) {
  Sleep(milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds));
}

void FailNextThreadCreations(int count) {
  failuresToInject.store(count < 0 ? 0 : count, std::memory_order_relaxed);
}

}  // namespace kestrel::platform
