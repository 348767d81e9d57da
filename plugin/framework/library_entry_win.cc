// Library load and unload on Windows, from the library entry routine.
//
// Both run under the loader lock, so neither waits for a thread to exit (an
// exiting thread needs that lock): the unload only waits for threads that
// signal without it (see platform/threads). Command workers hold a
// reference on the library while they run, so FreeLibrary unloads it only
// once the last of them has ended.
#include <windows.h>

#include "framework/catalogue.h"
#include "framework/runtime.h"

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
      // At process exit (reserved not null) the system has already ended
      // every other thread, maybe inside a lock or a send: nothing of
      // ours may be touched or waited for then.
      if (reserved != nullptr) break;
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
