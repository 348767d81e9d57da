#include "commands/parse_decimal.h"

#include <limits>
#include <type_traits>

namespace kestrel::commands {
namespace {

bool IsCSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads with saturation: the magnitude is accumulated unsigned and clamped as
// soon as it passes the bound of the requested sign, so no step overflows.
template <typename Int>
Int ParseSaturating(std::string_view s) {
  using Unsigned = std::make_unsigned_t<Int>;
  std::size_t i = 0;
  while (i < s.size() && IsCSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const Unsigned limit = negative ? Unsigned(std::numeric_limits<Int>::max()) + 1u
                                  : Unsigned(std::numeric_limits<Int>::max());
  Unsigned magnitude = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const Unsigned digit = Unsigned(s[i] - '0');
    if (magnitude > (limit - digit) / 10u) {
      magnitude = limit;  // saturated; the remaining digits cannot bring it back
      break;
    }
    magnitude = magnitude * 10u + digit;
  }
  if (!negative) return Int(magnitude);
  if (magnitude == Unsigned(std::numeric_limits<Int>::max()) + 1u) {
    return std::numeric_limits<Int>::min();
  }
  return Int(-Int(magnitude));
}

std::string_view AnsiView(const WideText& text) {
  const char* ansi = text.Ansi();
  return ansi ? std::string_view(ansi) : std::string_view();
}

}  // namespace

int32_t ParseDecimalAnsi(std::string_view ansi) {
  return ParseSaturating<int32_t>(ansi);
}
int64_t ParseDecimal64Ansi(std::string_view ansi) {
  return ParseSaturating<int64_t>(ansi);
}

int32_t ParseDecimal(const WideText& text) {
  return ParseDecimalAnsi(AnsiView(text));
}
int64_t ParseDecimal64(const WideText& text) {
  return ParseDecimal64Ansi(AnsiView(text));
}

}  // namespace kestrel::commands
