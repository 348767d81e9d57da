// The ANSI code page of the plug-in: Windows-1252, fixed. Bytes 0x00-0x7F are
// ASCII, 0x80-0x9F the Windows-1252 characters (the five unassigned bytes
// 0x81, 0x8D, 0x8F, 0x90, 0x9D stand for U+0081, U+008D, U+008F, U+0090,
// U+009D, so every byte round-trips), 0xA0-0xFF Latin-1. A UTF-16 unit the
// code page lacks (lone surrogate halves included) becomes '?'.
//
// One byte is always one unit, so converted lengths equal source lengths.
#ifndef KESTREL_PLATFORM_CODEPAGE_CODEPAGE_H_
#define KESTREL_PLATFORM_CODEPAGE_CODEPAGE_H_

#include <cstddef>

namespace kestrel::codepage {

// The unit for one ANSI byte.
char16_t AnsiByteToUnit(unsigned char byte);
// The ANSI byte for one unit, or '?' when the code page lacks it.
unsigned char UnitToAnsiByte(char16_t unit);

// Converts `count` bytes into `count` units at `out`.
void AnsiToWide(const char* bytes, std::size_t count, char16_t* out);
// Converts `count` units into `count` bytes at `out` (no terminator added).
void WideToAnsi(const char16_t* units, std::size_t count, char* out);

}  // namespace kestrel::codepage

#endif  // KESTREL_PLATFORM_CODEPAGE_CODEPAGE_H_
