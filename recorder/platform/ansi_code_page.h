// The system's ANSI code page, in which the recorder writes its output and
// another program writes "data.dat".
#ifndef TAPEWELL_PLATFORM_ANSI_CODE_PAGE_H_
#define TAPEWELL_PLATFORM_ANSI_CODE_PAGE_H_

#include <string>
#include <string_view>

namespace tapewell {

// Converts `bytes` from the system's ANSI code page to UTF-8 into `*utf8`.
// Returns false where the system has no ANSI code page; the bytes are then
// to be taken as they are.
bool AnsiToUtf8(std::string_view bytes, std::string* utf8);

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_ANSI_CODE_PAGE_H_
