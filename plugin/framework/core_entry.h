// The plug-in's core library: everything but the six exports the host calls.
// On ELF systems the library the host loads (plugin_stub.cc) is a small
// front that forwards to the core, a second library beside it. The front is
// never held by anything but the host, so the host's unload always reaches
// its finaliser, which unloads the core's state; the core is given up only
// once no worker thread runs its code any more.
#ifndef KESTREL_FRAMEWORK_CORE_ENTRY_H_
#define KESTREL_FRAMEWORK_CORE_ENTRY_H_

#include "kestrel/plugin_api.h"

extern "C" {

// Library load: creates the runtime, registers the catalogue, starts the
// notification sender.
KESTREL_PLUGIN_EXPORT void KestrelCore_Load();
// Library unload: stops the commands and tears the runtime down. 1 when the
// core's code may be unmapped, 0 when a stuck command still runs it.
KESTREL_PLUGIN_EXPORT int KestrelCore_Unload();

}  // extern "C"

#endif  // KESTREL_FRAMEWORK_CORE_ENTRY_H_
