// Registry values as text, the form in which the system queries and the
// engine take them. Nothing is cached: every call reads the registry afresh,
// and every function may run on several threads at once.
#ifndef KESTREL_SYSTEM_REGISTRY_TEXT_H_
#define KESTREL_SYSTEM_REGISTRY_TEXT_H_

#include <cstdint>

#include "platform/registry/registry.h"
#include "support/wide_text.h"

namespace kestrel {

// A read value as text: a text value as stored, a 32-bit number in signed
// decimal ("%d"), any other type as the empty text.
WideText RegistryValueText(const RegistryValue& value);

// Reads value `valueName` ("" = the key's default value) of `subkey` below
// `root` as text (see RegistryValueText). Returns 0 on success, else the
// registry's error status (the key or the value is missing, the file is
// unreadable...) with an empty `text`. Names are cut at their first NUL.
// `kind` (may be null) receives how the value read (kOther when it is missing).
std::int32_t ReadRegistryValue(RegistryRoot root, const WideText& subkey, const WideText& valueName,
                               WideText* text, RegistryValueKind* kind = nullptr);

}  // namespace kestrel

#endif  // KESTREL_SYSTEM_REGISTRY_TEXT_H_
