// Library load and unload: the process-wide state lives from the loader's
// initialisation of this library to its finalisation.
#include "framework/catalogue.h"
#include "framework/runtime.h"

namespace {

__attribute__((constructor)) void LibraryLoad() {
  try {
    kestrel::LoadRuntime(&kestrel::RegisterCatalogue);
  } catch (...) {
    // Out of memory while loading: the exports answer as for an empty library.
  }
}

__attribute__((destructor)) void LibraryUnload() {
  try {
    kestrel::UnloadRuntime();
  } catch (...) {
  }
}

}  // namespace
