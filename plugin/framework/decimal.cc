// Decimal numbers.
#include "framework/decimal.h"

namespace kestrel {

// Converts between integers and decimal text. DecimalText fills its buffer from the end because
// digits come out lowest first: -45 stores 5, 4 and the sign, then returns those last three units.
// ReadDecimal32 reports no errors, so its callers cannot tell "0" from text without digits.
WideText DecimalText(std::int64_t value) {
  char16_t digits[24];
  int pos = 24;
  bool negative = value < 0;
  // Work on the magnitude as unsigned so that the smallest value is fine too.
  std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1u : static_cast<std::uint64_t>(value);
  // The body runs at least once, so zero gives "0" rather than empty text.
  do {
    digits[--pos] = static_cast<char16_t>(u'0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  if (negative) digits[--pos] = u'-';
  return WideText(digits + pos, 24 - pos);
}

std::int32_t ReadDecimal32(const char16_t* text) {
  if (text == nullptr) return 0;
  const char16_t* p = text;
  while (IsWhiteSpaceUnit(*p)) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  std::int64_t value = 0;
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  while (*p >= u'0' && *p <= u'9') {
    value = value * 10 + (*p - u'0');
    // Clamping at each digit keeps the next multiplication by 10 within 64 bits, however long the
    // number is.
    if (value > limit) value = limit;
    ++p;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace kestrel
