// Helpers shared by the support tests.
#ifndef KESTREL_SUPPORT_TESTS_TEST_UTIL_H_
#define KESTREL_SUPPORT_TESTS_TEST_UTIL_H_

#include <ostream>
#include <string>
#include <vector>

#include "support/wide_text.h"

namespace kestrel {

// GoogleTest output of a text: printable ASCII as is, other units as \uXXXX.
inline void PrintTo(const WideText& text, std::ostream* os) {
  static const char kHex[] = "0123456789abcdef";
  *os << '"';
  for (char16_t u : text.View()) {
    if (u >= 32 && u < 127) {
      *os << static_cast<char>(u);
    } else {
      *os << "\\u" << kHex[(u >> 12) & 15] << kHex[(u >> 8) & 15] << kHex[(u >> 4) & 15]
          << kHex[u & 15];
    }
  }
  *os << "\" (" << text.Length() << " units)";
}

// A text of exactly these units (NULs included).
inline WideText Units(std::u16string_view units) {
  return WideText(units.data(), static_cast<int>(units.size()));
}

}  // namespace kestrel

#endif  // KESTREL_SUPPORT_TESTS_TEST_UTIL_H_
