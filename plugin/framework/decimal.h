// Decimal numbers in the forms the framework reads and writes.
#ifndef KESTREL_FRAMEWORK_DECIMAL_H_
#define KESTREL_FRAMEWORK_DECIMAL_H_

#include <cstdint>

#include "support/wide_text.h"

namespace kestrel {

// "%d".
WideText DecimalText(std::int64_t value);
// The C runtime's signed decimal reader: leading white space, an optional
// sign, digits up to the first other unit; no digits give 0; values outside
// 32 bits are clamped.
std::int32_t ReadDecimal32(const char16_t* text);
// White space as the C runtime's wide classification sees it.
inline bool IsWhiteSpaceUnit(char16_t u) {
  return u == 32 || (u >= 9 && u <= 13);
}

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_DECIMAL_H_
