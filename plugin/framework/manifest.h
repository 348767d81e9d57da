// The manifest: the XML text that describes the plug-in's errors and
// commands to the host, built anew from the registry on every request.
#ifndef KESTREL_FRAMEWORK_MANIFEST_H_
#define KESTREL_FRAMEWORK_MANIFEST_H_

#include "support/wide_text.h"

namespace kestrel {

struct PluginRegistry;

WideText BuildManifest(const PluginRegistry& registry);

// Units 7 to 13 become a backslash and one of the letters a b t n v f r;
// every other unit stays. Applied to defaults and value lists.
WideText EscapeControlChars(const WideText& text);

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_MANIFEST_H_
