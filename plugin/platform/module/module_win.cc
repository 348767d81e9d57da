// Holds on loaded DLLs.
#include <windows.h>

#include "platform/module/module.h"

namespace kestrel::platform {

bool HoldModuleOf(const void* address, ModuleHold* hold) {
  hold->native = 0;
  HMODULE module = nullptr;
  // Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT: the DLL's count of
  // loads is raised by one, as LoadLibrary would.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(address),
                          &module)) {
    return false;
  }
  hold->native = reinterpret_cast<std::uintptr_t>(module);
  return true;
}

void* ModuleFunction(const ModuleHold& hold, const char* name) {
  if (hold.native == 0) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(hold.native), name));
}

void ReleaseModule(ModuleHold& hold) {
  if (hold.native == 0) return;
  FreeLibrary(reinterpret_cast<HMODULE>(hold.native));
  hold.native = 0;
}

}  // namespace kestrel::platform
