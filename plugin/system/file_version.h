// Texts from the version resource of an executable.
#ifndef KESTREL_SYSTEM_FILE_VERSION_H_
#define KESTREL_SYSTEM_FILE_VERSION_H_

#include "platform/version/version_info.h"
#include "support/wide_text.h"

namespace kestrel {

// Reads the version information of the file at `path`; false when the file
// has none (or cannot be read), leaving `info` empty.
bool ReadVersionInfo(const WideText& path, VersionInfo* info);

// "MMMM.mmmm.pppp.bbbb" from the fixed part of `info`, or empty without one.
WideText VersionText(const VersionInfo& info);

// The FileDescription string of the first translation in `info`, or empty.
WideText DescriptionText(const VersionInfo& info);

// The file version of an executable as "%04u.%04u.%04u.%04u" (major, minor,
// build, revision; a part above 9999 keeps all its digits), or empty.
WideText FileVersionText(const WideText& path);

// The FileDescription string of the first translation of an executable's
// version information, as stored (untrimmed), or empty.
WideText FileDescriptionText(const WideText& path);

}  // namespace kestrel

#endif  // KESTREL_SYSTEM_FILE_VERSION_H_
