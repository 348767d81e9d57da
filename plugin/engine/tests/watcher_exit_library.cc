// A library for watcher_exit_test: its one export leaves the stop watcher's
// thread inside a check, holding the watcher's lock, and returns. Its entry
// routine tells the thread layer of the process's exit as HTTP.dll's does.
#include <windows.h>

#include "engine/http_session.h"
#include "engine/stop_watcher.h"
#include "platform/threads/threads.h"

namespace {

HANDLE inCheck = nullptr;

}  // namespace

extern "C" __declspec(dllexport) int HoldWatcherLock() {
  inCheck = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (inCheck == nullptr) return 1;
  // Both stay alive to the end of the process; the check never returns.
  auto* session = new kestrel::HttpSession;
  auto* watcher = new kestrel::engine::StopWatcher(*session, [] {
    SetEvent(inCheck);
    Sleep(INFINITE);
    return false;
  });
  (void)watcher;
  return WaitForSingleObject(inCheck, 10000) == WAIT_OBJECT_0 ? 0 : 2;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH) {
    kestrel::platform::SetThreadExitsBlocked(true);
    if (reserved != nullptr) kestrel::platform::SetOtherThreadsEnded();
  }
  return TRUE;
}
