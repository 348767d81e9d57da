// Windows-1252 tables.
#include "platform/codepage/codepage.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrel::codepage {
namespace {

// Units for the bytes 0x80 to 0x9F. The five bytes Windows-1252 leaves
// unassigned stand for the C1 control of the same value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::array<char16_t, 256> BuildToUnit() {
  std::array<char16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = static_cast<char16_t>(i);
  for (unsigned i = 0; i < 32; ++i) table[0x80 + i] = kHighControls[i];
  return table;
}

constexpr std::array<char16_t, 256> kToUnit = BuildToUnit();

// Bytes for the units 0x80 to 0x9F: only the five unassigned bytes map back
// to their own value; the other C1 controls are not in the code page.
unsigned char C1ToByte(char16_t unit) {
  switch (unit) {
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
      return static_cast<unsigned char>(unit);
    default:
      return '?';
  }
}

// Bytes 0x80-0x9F for the units above 0xFF that the code page holds.
unsigned char SpecialToByte(char16_t unit) {
  for (unsigned i = 0; i < 32; ++i) {
    if (kHighControls[i] == unit && unit > 0xFF) return static_cast<unsigned char>(0x80 + i);
  }
  return '?';
}

}  // namespace

char16_t AnsiByteToUnit(unsigned char byte) {
  return kToUnit[byte];
}

unsigned char UnitToAnsiByte(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<unsigned char>(unit);
  if (unit < 0xA0) return C1ToByte(unit);
  return SpecialToByte(unit);
}

// Every byte outside 0x80-0x9F is its own unit, so a block of 16 bytes
// without any of those is only widened; a block with one goes through the
// table. Bodies of text and of most binary data rarely hold them.
void AnsiToWide(const char* bytes, std::size_t count, char16_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // As signed bytes, 0x80-0x9F are exactly those below -96 (0xA0).
  const __m128i firstLatin1 = _mm_set1_epi8(static_cast<char>(0xA0));
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    if (_mm_movemask_epi8(_mm_cmplt_epi8(v, firstLatin1)) != 0) {
      for (std::size_t k = i; k < i + 16; ++k) {
        out[k] = kToUnit[static_cast<unsigned char>(bytes[k])];
      }
      continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i < count; ++i) out[i] = kToUnit[static_cast<unsigned char>(bytes[i])];
}

void WideToAnsi(const char16_t* units, std::size_t count, char* out) {
  for (std::size_t i = 0; i < count; ++i) {
    char16_t u = units[i];
    out[i] = static_cast<char>(u < 0x80 ? static_cast<unsigned char>(u) : UnitToAnsiByte(u));
  }
}

}  // namespace kestrel::codepage
