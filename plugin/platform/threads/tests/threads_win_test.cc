// The Windows thread layer: joins, timed joins, detaching, the unload mode,
// and joins that keep handling messages sent to the joining thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>

#include "platform/threads/threads.h"

namespace kestrel::platform {
namespace {

struct Gate {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> ran{0};
  std::atomic<bool> reached{false};  // the thread waits at the gate
  ~Gate() { CloseHandle(event); }
};

// Waits (at most 10 s) until the thread waits at its gate.
bool Reached(const Gate& gate) {
  for (int i = 0; i < 1000 && !gate.reached.load(); ++i) Sleep(10);
  return gate.reached.load();
}

void WaitAtGate(void* raw) {
  auto* gate = static_cast<Gate*>(raw);
  WaitForSingleObject(gate->event, INFINITE);
  gate->ran.fetch_add(1);
}

void Count(void* raw) {
  static_cast<Gate*>(raw)->ran.fetch_add(1);
}

TEST(ThreadsWindows, JoinWaitsForMainAndTimedJoinGivesUpInTime) {
  Gate gate;
  ThreadHandle handle;
  ASSERT_TRUE(CreateThread(&WaitAtGate, &gate, &handle));
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(JoinThreadFor(handle, 100));
  EXPECT_GE(GetTickCount64() - start, 90u);
  EXPECT_TRUE(handle.valid);
  SetEvent(gate.event);
  EXPECT_TRUE(JoinThreadFor(handle, 5000));
  EXPECT_FALSE(handle.valid);
  EXPECT_EQ(gate.ran.load(), 1);
}

TEST(ThreadsWindows, ManyJoinedAndDetachedThreads) {
  Gate gate;
  for (int i = 0; i < 50; ++i) {
    ThreadHandle handle;
    ASSERT_TRUE(CreateThread(&Count, &gate, &handle));
    JoinThread(handle);
  }
  EXPECT_EQ(gate.ran.load(), 50);
  for (int i = 0; i < 20; ++i) {
    ThreadHandle handle;
    ASSERT_TRUE(CreateThread(&Count, &gate, &handle));
    DetachThread(handle);  // before or after it has ended
    EXPECT_FALSE(handle.valid);
  }
  ASSERT_TRUE(CreateThread(&Count, &gate, nullptr));  // detached from the start
  for (int i = 0; i < 500 && gate.ran.load() < 71; ++i) Sleep(10);
  EXPECT_EQ(gate.ran.load(), 71);
}

TEST(ThreadsWindows, DuringTheUnloadATimedJoinEndsAThreadThatStillRuns) {
  Gate gate;  // never opened
  ThreadHandle handle;
  ASSERT_TRUE(CreateThread(&WaitAtGate, &gate, &handle));
  SetThreadExitsBlocked(true);
  const bool ended = JoinThreadFor(handle, 50);
  SetThreadExitsBlocked(false);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(handle.valid);
  EXPECT_EQ(gate.ran.load(), 0) << "ended where it waited";
}

// The loader lock, held by the calling thread as the unload holds it (ntdll's
// LdrLockLoaderLock, looked up: it has no import library entry).
class LoaderLock {
 public:
  LoaderLock() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    lock_ =
        reinterpret_cast<Lock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    unlock_ = reinterpret_cast<Unlock>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    held_ = lock_ != nullptr && unlock_ != nullptr && lock_(0, nullptr, &cookie_) == 0;
  }
  ~LoaderLock() {
    if (held_) unlock_(0, cookie_);
  }
  bool held() const { return held_; }

 private:
  using Lock = LONG(NTAPI*)(ULONG, ULONG*, ULONG_PTR*);
  using Unlock = LONG(NTAPI*)(ULONG, ULONG_PTR);
  Lock lock_ = nullptr;
  Unlock unlock_ = nullptr;
  ULONG_PTR cookie_ = 0;
  bool held_ = false;
};

void NameItselfAtGate(void* raw) {
  auto* gate = static_cast<Gate*>(raw);
  gate->reached.store(true);
  WaitForSingleObject(gate->event, INFINITE);
  NameCurrentThread("kestrel-named");
  gate->ran.fetch_add(1);
}

void LoadLibraryAtGate(void* raw) {
  auto* gate = static_cast<Gate*>(raw);
  gate->reached.store(true);
  WaitForSingleObject(gate->event, INFINITE);
  GetModuleHandleW(L"kernel32.dll");  // waits for the loader lock
  gate->ran.fetch_add(1);
}

// During the unload the joining thread holds the loader lock: a thread that
// names itself must still get to its end, and a thread that waits for the
// lock (as system code may) must not keep the join waiting for ever.
TEST(ThreadsWindows, DuringTheUnloadJoinsEndUnderTheLoaderLock) {
  Gate named;
  Gate locked;
  ThreadHandle namedHandle;
  ThreadHandle lockedHandle;
  ASSERT_TRUE(CreateThread(&NameItselfAtGate, &named, &namedHandle));
  ASSERT_TRUE(CreateThread(&LoadLibraryAtGate, &locked, &lockedHandle));
  // Both run, waiting at their gates (a thread that has not started when
  // the unload begins would be ended before it runs).
  ASSERT_TRUE(Reached(named));
  ASSERT_TRUE(Reached(locked));
  {
    LoaderLock lock;
    ASSERT_TRUE(lock.held());
    SetThreadExitsBlocked(true);
    SetEvent(named.event);
    SetEvent(locked.event);
    const ULONGLONG start = GetTickCount64();
    JoinThread(namedHandle);
    const ULONGLONG namedJoin = GetTickCount64() - start;
    JoinThread(lockedHandle);
    const ULONGLONG bothJoins = GetTickCount64() - start;
    SetThreadExitsBlocked(false);
    EXPECT_EQ(named.ran.load(), 1) << "the naming thread reached its end";
    EXPECT_LT(namedJoin, 1500u);
    EXPECT_EQ(locked.ran.load(), 0) << "ended where it waited for the lock";
    EXPECT_LT(bothJoins, 10000u);
  }
  EXPECT_FALSE(namedHandle.valid);
  EXPECT_FALSE(lockedHandle.valid);
}

// The C++ runtime's semaphores, as the framework hands calls over with them
// (one releases, the other has just begun to wait), must not lose a release.
// GCC 12's own implementation for Windows does now and then (GCC bug 106183);
// the build selects the one on the system's semaphores.
struct PingPong {
  std::binary_semaphore ping{0};
  std::binary_semaphore pong{0};
  static constexpr int kRounds = 20000;
  std::atomic<int> rounds{0};
};

void Pong(void* raw) {
  auto* p = static_cast<PingPong*>(raw);
  for (int i = 0; i < PingPong::kRounds; ++i) {
    p->ping.acquire();
    p->pong.release();
  }
}

void Ping(void* raw) {
  auto* p = static_cast<PingPong*>(raw);
  for (int i = 0; i < PingPong::kRounds; ++i) {
    p->ping.release();
    p->pong.acquire();
    p->rounds.fetch_add(1);
  }
}

TEST(ThreadsWindows, SemaphoreHandOversLoseNoRelease) {
  static PingPong p;  // outlives threads that a lost release would leave stuck
  ThreadHandle pinger;
  ThreadHandle ponger;
  ASSERT_TRUE(CreateThread(&Pong, &p, &ponger));
  ASSERT_TRUE(CreateThread(&Ping, &p, &pinger));
  const bool pingEnded = JoinThreadFor(pinger, 20000);
  const bool pongEnded = JoinThreadFor(ponger, 1000);
  ASSERT_TRUE(pingEnded && pongEnded) << "stuck after " << p.rounds.load() << " rounds";
  EXPECT_EQ(p.rounds.load(), PingPong::kRounds);
}

// A thread that sends a message to a window of the joining thread.
struct Sender {
  HWND window = nullptr;
  LRESULT answer = 0;
};

void SendToWindow(void* raw) {
  auto* sender = static_cast<Sender*>(raw);
  sender->answer = SendMessageW(sender->window, WM_USER + 7, 0, 0);
}

LRESULT CALLBACK AnswerSeven(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_USER + 7) return 7;
  return DefWindowProcW(window, message, w, l);
}

TEST(ThreadsWindows, AJoinHandlesMessagesSentToTheJoiningThread) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &AnswerSeven;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KestrelThreadsTest";
  RegisterClassW(&windowClass);
  Sender sender;
  sender.window = CreateWindowExW(0, L"KestrelThreadsTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(sender.window, nullptr);
  ThreadHandle handle;
  ASSERT_TRUE(CreateThread(&SendToWindow, &sender, &handle));
  JoinThread(handle);  // would wait forever if it did not handle the message
  EXPECT_EQ(sender.answer, 7);
  DestroyWindow(sender.window);
}

TEST(ThreadsWindows, PriorityAndInjectedFailures) {
  Gate gate;
  FailNextThreadCreations(2);
  ThreadHandle handle;
  EXPECT_FALSE(CreateThread(&Count, &gate, &handle));
  EXPECT_FALSE(CreateThread(&Count, &gate, nullptr));
  ASSERT_TRUE(CreateThread(&Count, &gate, &handle));
  JoinThread(handle);
  EXPECT_EQ(gate.ran.load(), 1);

  const int before = GetThreadPriority(GetCurrentThread());
  EXPECT_TRUE(RaiseCurrentThreadPriority());
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
  SetThreadPriority(GetCurrentThread(), before);
  NameCurrentThread("kestrel-test");
}

}  // namespace
}  // namespace kestrel::platform
