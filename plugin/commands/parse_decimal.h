// Reading of decimal numbers in setter arguments, the way the C library's
// atol / _atoi64 read them: leading white space, an optional sign, then the
// decimal digits up to the first other character. Anything after the digits
// is ignored and a text without leading digits reads as 0 (" 42" -> 42,
// "42px" -> 42, "abc" -> 0, "0x10" -> 0).
//
// Limits: the whole text is read, however long it is (there is no cut-off at
// 19 or 79 characters), and a number outside the result's range saturates to
// the nearest bound (INT32_MAX / INT32_MIN for the 32-bit form, INT64_MAX /
// INT64_MIN for the 64-bit form), as the C library's readers do on overflow.
// The range rules of each setter then apply to the saturated value.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/wide_text.h"

namespace kestrel::commands {

// Over bytes of the ANSI code page.
int32_t ParseDecimalAnsi(std::string_view ansi);
int64_t ParseDecimal64Ansi(std::string_view ansi);

// Over a text: it is converted to the ANSI code page first (up to its first
// NUL), so only ASCII digits, signs and blanks count.
int32_t ParseDecimal(const WideText& text);
int64_t ParseDecimal64(const WideText& text);

}  // namespace kestrel::commands
