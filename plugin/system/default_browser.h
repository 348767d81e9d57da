// The program that opens web pages, as "<FileDescription> <version>": the
// answer of the default-browser query and the default user agent.
#ifndef KESTREL_SYSTEM_DEFAULT_BROWSER_H_
#define KESTREL_SYSTEM_DEFAULT_BROWSER_H_

#include "support/wide_text.h"

namespace kestrel {

// "<FileDescription> <version>" of the program that opens ".htm" files, found
// from the open command line of the file type under HKEY_CLASSES_ROOT: quotes
// removed, then characters dropped from the end until the rest names an
// existing file. Empty when no such program is found; a single blank when the
// program has no version information. Reads the registry and the program
// afresh at every call.
WideText DefaultBrowserDescription();

}  // namespace kestrel

#endif  // KESTREL_SYSTEM_DEFAULT_BROWSER_H_
