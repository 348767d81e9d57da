// Loading and unloading of aliases.
#ifndef KESTREL_FRAMEWORK_INSTANCES_H_
#define KESTREL_FRAMEWORK_INSTANCES_H_

#include <cstdint>

#include "support/wide_text.h"

namespace kestrel {

struct Runtime;

// The highest number of aliases loaded at once.
inline constexpr std::int32_t kInstanceLimit = 2147483647;

// OnLoad: creates a fresh session under the alias key, replacing (and
// retiring) one that is loaded there. 0, or 1 at the instance limit.
std::int32_t LoadInstance(Runtime& runtime, const WideText& alias);
// OnUnload: 0 when an instance was removed, 1 when none was loaded.
std::int32_t UnloadInstance(Runtime& runtime, const WideText& alias);

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_INSTANCES_H_
