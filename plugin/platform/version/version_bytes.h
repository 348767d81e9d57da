// Little-endian reads and the ASCII case-blind key comparison shared by the
// version layer's PE walker, block parser and look-ups (internal).
#ifndef KESTREL_PLATFORM_VERSION_VERSION_BYTES_H_
#define KESTREL_PLATFORM_VERSION_VERSION_BYTES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrel::version_detail {

inline uint16_t Le16(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline uint32_t Le32(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Resource keys compare without regard to ASCII case.
inline char16_t FoldAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

inline bool EqualFold(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

}  // namespace kestrel::version_detail

#endif  // KESTREL_PLATFORM_VERSION_VERSION_BYTES_H_
