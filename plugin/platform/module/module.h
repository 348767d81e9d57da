// Module layer: a hold on a loaded library (shared object, DLL) that keeps it
// loaded until released, and the functions it exports.
#ifndef KESTREL_PLATFORM_MODULE_H_
#define KESTREL_PLATFORM_MODULE_H_

#include <cstdint>

namespace kestrel::platform {

struct ModuleHold {
  std::uintptr_t native = 0;  // 0: nothing held
};

// Takes a hold on the loaded library that contains `address` (it is not
// loaded anew). False when there is none.
bool HoldModuleOf(const void* address, ModuleHold* hold);

// The exported function `name` of a held library, or null.
void* ModuleFunction(const ModuleHold& hold, const char* name);

// Gives the hold up; the library goes when nothing else holds it.
void ReleaseModule(ModuleHold& hold);

}  // namespace kestrel::platform

#endif  // KESTREL_PLATFORM_MODULE_H_
