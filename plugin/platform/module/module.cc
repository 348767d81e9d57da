// Holds on shared objects through the dynamic loader.
#include "platform/module/module.h"

#include <dlfcn.h>

namespace kestrel::platform {

bool HoldModuleOf(const void* address, ModuleHold* hold) {
  hold->native = 0;
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  // RTLD_NOLOAD: only a library that is loaded already, whose count of
  // opens this raises by one.
  void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  hold->native = reinterpret_cast<std::uintptr_t>(handle);
  return true;
}

void* ModuleFunction(const ModuleHold& hold, const char* name) {
  if (hold.native == 0) return nullptr;
  return dlsym(reinterpret_cast<void*>(hold.native), name);
}

void ReleaseModule(ModuleHold& hold) {
  if (hold.native == 0) return;
  dlclose(reinterpret_cast<void*>(hold.native));
  hold.native = 0;
}

}  // namespace kestrel::platform
