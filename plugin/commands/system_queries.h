// Questions about the machine rather than about the HTTP session: registry
// values as text, the default browser's description and version, and the
// version resource of an executable. No state is kept: the registry and the
// files are read afresh at every call, and every function may run on several
// threads at once.
#ifndef KESTREL_COMMANDS_SYSTEM_QUERIES_H_
#define KESTREL_COMMANDS_SYSTEM_QUERIES_H_

#include <cstdint>

#include "platform/registry/registry.h"
#include "support/wide_text.h"

namespace kestrel {

// Reads value `valueName` ("" = the key's default value) of `subkey` below
// `root` as text: a text value as stored, a 32-bit number in signed decimal
// ("%d"), any other type as the empty text. Returns 0 on success, else the
// registry's error status (the key or the value is missing, the file is
// unreadable...) with an empty `text`. Names are cut at their first NUL.
// `kind` (may be null) receives how the value read (kOther when it is missing).
std::int32_t ReadRegistryValue(RegistryRoot root, const WideText& subkey, const WideText& valueName,
                               WideText* text, RegistryValueKind* kind = nullptr);

// "<FileDescription> <version>" of the program that opens ".htm" files, found
// from the open command line of the file type: quotes removed, then
// characters dropped from the end until the rest names an existing file.
// Empty when no such program is found; a single blank when the program has no
// version information.
WideText DefaultBrowserDescription();

// The file version of an executable as "%04u.%04u.%04u.%04u" (major, minor,
// build, revision; a part above 9999 keeps all its digits), or empty.
WideText FileVersionText(const WideText& path);

// The FileDescription string of the first translation of an executable's
// version information, as stored (untrimmed), or empty.
WideText FileDescriptionText(const WideText& path);

}  // namespace kestrel

#endif  // KESTREL_COMMANDS_SYSTEM_QUERIES_H_
