// The six exports. Each catches everything: no exception reaches the host.
#include "kestrel/plugin_api.h"

#include <memory>
#include <new>

#include "framework/dispatch.h"
#include "framework/instances.h"
#include "framework/properties.h"
#include "framework/runtime.h"

using kestrel::SysChar;
using kestrel::SysString;
using kestrel::WideText;

namespace {

// A text argument: up to its NUL; null is empty.
WideText TextArgument(const SysChar* text) {
  return WideText(text);
}

// A system-string argument: all units its length prefix gives.
WideText SystemStringArgument(const SysChar* text) {
  return WideText(text, static_cast<int>(kestrel::SysStringLen(text)));
}

}  // namespace

extern "C" {

// Returns 0 once the alias has a new instance, and 1 without a runtime, at the instance limit or
// after an exception. Loading an alias already in use replaces its instance and asks the old one's
// commands to stop.
std::int32_t KESTREL_PLUGIN_CALL OnLoad(const SysChar* alias) {
  try {
    auto runtime = kestrel::CurrentRuntime();
    if (runtime == nullptr) return 1;
    return kestrel::LoadInstance(*runtime, TextArgument(alias));
  } catch (...) {
    return 1;
  }
}

// An alias that is not loaded also gives 1. Commands still running keep the old session until they
// end.
std::int32_t KESTREL_PLUGIN_CALL OnUnload(const SysChar* alias) {
  try {
    auto runtime = kestrel::CurrentRuntime();
    if (runtime == nullptr) return 1;
    return kestrel::UnloadInstance(*runtime, TextArgument(alias));
  } catch (...) {
    return 1;
  }
}

std::int32_t KESTREL_PLUGIN_CALL Get(const SysChar* key, SysString* value) {
  try {
    auto runtime = kestrel::CurrentRuntime();
    WideText text;
    std::int32_t result = 1;
    if (runtime != nullptr) result = kestrel::GetProperty(*runtime, TextArgument(key), text);
    // The slot is written whatever the result is; without a runtime it receives empty text and the
    // call returns 1.
    if (value != nullptr) {
      // Detached before the old string is freed, so an exception here cannot leave the slot
      // pointing at freed memory.
      SysString fresh = text.Detach();
      kestrel::SysFreeString(*value);
      *value = fresh;
    }
    return result;
  } catch (...) {
    // Out of memory: the slot is left as it was.
    return kestrel::ERR_UNKNOWN_EXCEPTION;
  }
}

std::int32_t KESTREL_PLUGIN_CALL Set(const SysChar* key, const SysChar* value) {
  try {
    auto runtime = kestrel::CurrentRuntime();
    if (runtime == nullptr) return 1;
    // The key ends at its first NUL, but the value keeps units after a NUL because its length
    // prefix decides.
    return kestrel::SetProperty(*runtime, TextArgument(key), SystemStringArgument(value));
  } catch (...) {
    return 1;
  }
}

// A return of 0 does not mean that the command exists or succeeded; look-up failures and results
// arrive later as notifications.
std::int32_t KESTREL_PLUGIN_CALL Dispatch(const SysChar* request) {
  try {
    auto runtime = kestrel::CurrentRuntime();
    if (runtime == nullptr) return kestrel::ERR_RESOURCE;
    return kestrel::DispatchAsync(runtime, request);
  } catch (...) {
    return kestrel::ERR_RESOURCE;
  }
}

// Blocks the calling thread until the command has completed. A null request returns 0 and leaves
// the reply slot alone.
std::int32_t KESTREL_PLUGIN_CALL DispatchSync(const SysChar* request, SysString* reply) {
  try {
    auto runtime = kestrel::CurrentRuntime();
    if (runtime == nullptr) return kestrel::ERR_RESOURCE;
    return kestrel::DispatchAndWait(runtime, request, reply);
  } catch (...) {
    return kestrel::ERR_RESOURCE;
  }
}

}  // extern "C"
