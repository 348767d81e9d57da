// Hexadecimal digit tables shared by the encoders and the decoder (internal).
#ifndef KESTREL_SUPPORT_HEX_DIGITS_H_
#define KESTREL_SUPPORT_HEX_DIGITS_H_

#include <array>

namespace kestrel::hex {

inline constexpr char kLowerDigits[] = "0123456789abcdef";

// Value of a hex digit unit (either case), or -1. Built at compile time, so
// it is ready before any thread can use it.
constexpr std::array<signed char, 128> BuildDigitValues() {
  std::array<signed char, 128> values{};
  for (auto& v : values) v = -1;
  for (int i = 0; i < 16; ++i) {
    values[static_cast<std::size_t>(kLowerDigits[i])] = static_cast<signed char>(i);
    if (i >= 10) values[static_cast<std::size_t>('A' + i - 10)] = static_cast<signed char>(i);
  }
  return values;
}
inline constexpr std::array<signed char, 128> kDigitValues = BuildDigitValues();

inline int DigitValue(char16_t u) {
  return u < 128 ? kDigitValues[u] : -1;
}

}  // namespace kestrel::hex

#endif  // KESTREL_SUPPORT_HEX_DIGITS_H_
