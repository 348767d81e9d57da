// The library the host loads on ELF systems: the six exports, forwarded to
// the core library beside it (see core_entry.h).
//
// The dynamic loader decides whether to unmap a library before it runs the
// library's finalisers, and nothing done in a finaliser can change that
// decision. So the core is held from here, from the start: when the host
// unloads this library, its finaliser stops the commands; once every worker
// thread has left the core, the hold is given up and the core goes with this
// library. A command that is still stuck after the unload's wait keeps the
// hold, and with it the core's code mapped for as long as it runs.
#include "framework/core_entry.h"
#include "kestrel/plugin_api.h"
#include "platform/module/module.h"

using kestrel::SysChar;
using kestrel::SysString;

namespace {

struct Core {
  kestrel::platform::ModuleHold hold;
  kestrel::OnLoadFunction onLoad = nullptr;
  kestrel::OnUnloadFunction onUnload = nullptr;
  kestrel::GetFunction get = nullptr;
  kestrel::SetFunction set = nullptr;
  kestrel::DispatchFunction dispatch = nullptr;
  kestrel::DispatchSyncFunction dispatchSync = nullptr;
};

// Filled before the host can call an export, cleared after the last.
constinit Core core;

template <typename F>
F Function(const char* name) {
  return reinterpret_cast<F>(kestrel::platform::ModuleFunction(core.hold, name));
}

__attribute__((constructor)) void FrontLoad() {
  if (!kestrel::platform::HoldModuleOf(reinterpret_cast<const void*>(&KestrelCore_Load),
                                       &core.hold)) {
    return;  // every export then answers as for an empty library
  }
  core.onLoad = Function<kestrel::OnLoadFunction>("OnLoad");
  core.onUnload = Function<kestrel::OnUnloadFunction>("OnUnload");
  core.get = Function<kestrel::GetFunction>("Get");
  core.set = Function<kestrel::SetFunction>("Set");
  core.dispatch = Function<kestrel::DispatchFunction>("Dispatch");
  core.dispatchSync = Function<kestrel::DispatchSyncFunction>("DispatchSync");
  KestrelCore_Load();
}

__attribute__((destructor)) void FrontUnload() {
  const bool codeMayGo = KestrelCore_Unload() != 0;
  core.onLoad = nullptr;
  core.onUnload = nullptr;
  core.get = nullptr;
  core.set = nullptr;
  core.dispatch = nullptr;
  core.dispatchSync = nullptr;
  // Given up here, the core is unloaded right after this library.
  if (codeMayGo) kestrel::platform::ReleaseModule(core.hold);
}

}  // namespace

extern "C" {

std::int32_t OnLoad(const SysChar* alias) {
  return core.onLoad != nullptr ? core.onLoad(alias) : 1;
}

std::int32_t OnUnload(const SysChar* alias) {
  return core.onUnload != nullptr ? core.onUnload(alias) : 1;
}

std::int32_t Get(const SysChar* key, SysString* value) {
  if (core.get != nullptr) return core.get(key, value);
  if (value != nullptr) {
    kestrel::SysFreeString(*value);
    *value = nullptr;
  }
  return 1;
}

std::int32_t Set(const SysChar* key, const SysChar* value) {
  return core.set != nullptr ? core.set(key, value) : 1;
}

std::int32_t Dispatch(const SysChar* request) {
  return core.dispatch != nullptr ? core.dispatch(request) : kestrel::ERR_RESOURCE;
}

std::int32_t DispatchSync(const SysChar* request, SysString* reply) {
  return core.dispatchSync != nullptr ? core.dispatchSync(request, reply) : kestrel::ERR_RESOURCE;
}

}  // extern "C"
