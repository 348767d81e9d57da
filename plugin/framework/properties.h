// The Get and Set properties of the plug-in.
#ifndef KESTREL_FRAMEWORK_PROPERTIES_H_
#define KESTREL_FRAMEWORK_PROPERTIES_H_

#include <cstdint>

#include "support/wide_text.h"

namespace kestrel {

struct Runtime;

// The four properties every load registers.
void RegisterPluginProperties();

// Answers `key` (ASCII case ignored) into `value`; returns the Get result.
std::int32_t GetProperty(Runtime& runtime, const WideText& key, WideText& value);
// Applies `value` to `key`; returns the Set result. `value` holds all units
// of the host's system string.
std::int32_t SetProperty(Runtime& runtime, const WideText& key, const WideText& value);

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_PROPERTIES_H_
