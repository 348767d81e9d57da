// Conversions between the recorder's byte texts and the window's UTF-8 text.
#ifndef TAPEWELL_CORE_DISPLAY_TEXT_H_
#define TAPEWELL_CORE_DISPLAY_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tapewell {

// Reads `bytes` as UTF-8 and returns valid UTF-8: every ill-formed sequence
// (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF,
// truncated sequences) becomes one U+FFFD per maximal ill-formed subpart.
// ASCII passes unchanged.
std::string ToDisplayText(std::string_view bytes);

// Text in the system's ANSI code page for the window: converted where the
// system has such a code page, otherwise read as UTF-8 like ToDisplayText().
std::string AnsiToDisplayText(std::string_view bytes);

// At most `max` bytes of `text`, cut before a UTF-8 sequence rather than
// inside one, followed by "…" when anything was cut.
std::string CutText(std::string_view text, std::size_t max);

// What a Size cell shows: the recorder pads its sizes ("[  173kb]"), so the
// leading blanks are left out.
std::string_view SizeCellText(std::string_view size);

// Equality that ignores the letter case of ASCII letters; other bytes must match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tapewell

#endif  // TAPEWELL_CORE_DISPLAY_TEXT_H_
