// UTF-8 and UTF-16 texts at the edge of the Windows API. Tapewell keeps its
// texts in UTF-8 and hands the system UTF-16 ("W" functions), so no name is
// limited to the ANSI code page.
#ifndef TAPEWELL_PLATFORM_WIDE_TEXT_WIN_H_
#define TAPEWELL_PLATFORM_WIDE_TEXT_WIN_H_

#include <string>
#include <string_view>

namespace tapewell {

// Ill-formed UTF-8 becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);
// The system's text for a GetLastError() code, without the line end.
std::string SystemErrorText(unsigned long code);

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_WIDE_TEXT_WIN_H_
