// The Windows-1252 code page layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage/codepage.h"

namespace kestrel::codepage {
namespace {

// Checks the single-byte conversions AnsiByteToUnit and UnitToAnsiByte against fixed pairs and
// against each other, then uses the byte function as the reference for the run conversion
// AnsiToWide. WideToAnsi gets one short run of its own. The tests share no state, so the order in
// which they run does not matter. A wrong byte table shows up in the fixed pairs, while a fault in
// the run conversion alone shows up only in the last test.
TEST(CodePageTest, KnownBytes) {
  struct Case {
    unsigned char byte;
    char16_t unit;
  } const cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
      {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}, {0x8A, 0x0160},
      {0x9F, 0x0178}, {0x99, 0x2122}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  // The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in Windows-1252 and map to the
  // unit of the same number, which is what lets them convert back.
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiByteToUnit(c.byte), c.unit) << int{c.byte};
    EXPECT_EQ(UnitToAnsiByte(c.unit), c.byte) << int{c.byte};
  }
}

TEST(CodePageTest, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(UnitToAnsiByte(AnsiByteToUnit(byte)), byte) << b;
  }
}

// U+0080 and U+009F are not in the page although the bytes 0x80 and 0x9F are: those bytes mean
// U+20AC and U+0178. The two surrogate halves become one question mark each.
TEST(CodePageTest, UnitsOutsideTheCodePageBecomeQuestionMarks) {
  for (char16_t u : {char16_t{0x80}, char16_t{0x9F}, char16_t{0x0100}, char16_t{0x0416},
                     char16_t{0xD83D}, char16_t{0xDE00}, char16_t{0xFFFF}}) {
    EXPECT_EQ(UnitToAnsiByte(u), '?') << int{u};
  }
  const char16_t units[] = {u'a', 0x20AC, 0x0416, 0};
  // Filled with 1 so that a byte left unwritten cannot pass for the converted zero.
  char bytes[4] = {1, 1, 1, 1};
  WideToAnsi(units, 4, bytes);
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x80);
  EXPECT_EQ(bytes[2], '?');
  EXPECT_EQ(bytes[3], 0);
}

// The conversion of runs works on blocks of bytes: every length, every
// alignment, and a byte of 0x80-0x9F at every place of a block (or none)
// must give what the byte table gives.
TEST(CodePageTest, RunsConvertLikeSingleBytesAtEveryLengthAndAlignment) {
  const std::vector<unsigned char> specials = {0x80, 0x81, 0x8A, 0x9D, 0x9F, 0xA0, 0x7F, 0xFF};
  for (std::size_t length = 0; length <= 70; ++length) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      for (std::size_t at = 0; at <= length; ++at) {  // `length`: no special byte
        std::string bytes(offset + length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
          // The filler avoids 0x80-0x9F, so only the special byte can fall there. The first part
          // gives 0x20-0x7E, and adding 0xA0 gives 0xC0-0x11E, which the cast cuts to eight bits:
          // i = 12 gives 0x74 + 0xA0 = 0x114, stored as 0x14.
          bytes[offset + i] = static_cast<char>(0x20 + (i * 7) % 0x5F + (i % 3 == 0 ? 0xA0 : 0));
        }
        const unsigned char special = specials[(length + at) % specials.size()];
        if (at < length) bytes[offset + at] = static_cast<char>(special);
        // One unit more than the run needs; the last '#' must survive the call.
        std::u16string units(length + 1, u'#');
        AnsiToWide(bytes.data() + offset, length, units.data());
        for (std::size_t i = 0; i < length; ++i) {
          ASSERT_EQ(units[i], AnsiByteToUnit(static_cast<unsigned char>(bytes[offset + i])))
              << "length " << length << " offset " << offset << " special at " << at << " unit "
              << i;
        }
        ASSERT_EQ(units[length], u'#') << "wrote past the end at length " << length;
      }
    }
  }
}

}  // namespace
}  // namespace kestrel::codepage
