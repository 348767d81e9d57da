// Library load and unload on Windows, from the library entry routine.
//
// Both run under the loader lock, where no thread can finish exiting (an
// exiting thread needs that lock). While the unload runs, the thread layer
// therefore ends joined threads where they wait to exit, and a command that
// has not returned within the unload's wait is ended by force: its code is
// about to be unmapped under it (see platform/threads). The same holds for
// the threads that static destructors join after the entry routine.
#include <windows.h>

#include "framework/catalogue.h"
#include "framework/runtime.h"
#include "platform/threads/threads.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      try {
        kestrel::LoadRuntime(&kestrel::RegisterCatalogue);
      } catch (...) {
        // Out of memory while loading: the exports answer as for an empty library.
      }
      break;
    case DLL_PROCESS_DETACH:
      // From here to the library's end, static destructors included (the C
      // runtime runs them after this returns), no join may wait for a
      // thread to exit.
      kestrel::platform::SetThreadExitsBlocked(true);
      // At process exit (reserved not null) the system has already ended
      // every other thread, maybe inside a lock or a send: nothing of
      // ours may be touched or waited for then, by the static destructors
      // either (they look at OtherThreadsEnded).
      if (reserved != nullptr) {
        kestrel::platform::SetOtherThreadsEnded();
        break;
      }
      try {
        kestrel::UnloadRuntime();
      } catch (...) {
      }
      break;
    default:
      break;
  }
  return TRUE;
}
