// Load and unload of the core library, called by the front the host loads.
#include "framework/core_entry.h"

#include "framework/catalogue.h"
#include "framework/runtime.h"

extern "C" {

void KestrelCore_Load() {
  try {
    kestrel::LoadRuntime(&kestrel::RegisterCatalogue);
  } catch (...) {
    // Out of memory while loading: the exports answer as for an empty library.
  }
}

int KestrelCore_Unload() {
  try {
    return kestrel::UnloadRuntime() ? 1 : 0;
  } catch (...) {
    return 0;  // keep the code: something may still run it
  }
}

}  // extern "C"
