// From request to running command: parse, look up alias and command, check
// the synchronous path, expand monikers, start the worker; for a synchronous
// call also wait and build the reply.
#ifndef KESTREL_FRAMEWORK_DISPATCH_H_
#define KESTREL_FRAMEWORK_DISPATCH_H_

#include <cstdint>
#include <memory>

#include "kestrel/sys_string.h"

namespace kestrel {

struct Runtime;

// Dispatch: 0, or -6 when no worker could be started. Everything else
// reaches the host as a notification to the return variable.
std::int32_t DispatchAsync(const std::shared_ptr<Runtime>& runtime, const SysChar* request);

// DispatchSync: the command's result code or a framework code. The reply
// slot is written (old string freed) when a worker ran or could not be
// started; it is left alone for -2, -3 and -5. `reply` may be null.
std::int32_t DispatchAndWait(const std::shared_ptr<Runtime>& runtime, const SysChar* request,
                             SysString* reply);

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_DISPATCH_H_
