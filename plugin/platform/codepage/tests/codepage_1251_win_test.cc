// The code page layer follows the system's ANSI code page: run under a locale
// whose code page is Windows-1251 (Cyrillic), it converts by that one, not
// by Windows-1252.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"

namespace kestrel::codepage {
namespace {

TEST(CodePage1251Windows, TheSystemCodePageIs1251) {
  ASSERT_EQ(GetACP(), 1251u) << "run with LC_ALL=ru_RU.UTF-8 (Wine derives the code page from it)";
}

TEST(CodePage1251Windows, BytesAndUnitsOfTheCyrillicCodePage) {
  ASSERT_EQ(GetACP(), 1251u);
  struct Case {
    unsigned char byte;
    char16_t unit;
  } const cases[] = {
      {0x41, u'A'},   {0xC0, 0x0410}, {0xC6, 0x0416}, {0xFF, 0x044F},
      {0xA8, 0x0401}, {0xB8, 0x0451}, {0x88, 0x20AC}, {0x80, 0x0402},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiByteToUnit(c.byte), c.unit) << int{c.byte};
    EXPECT_EQ(UnitToAnsiByte(c.unit), c.byte) << int{c.byte};
  }
  // Latin letters with accents, which Windows-1252 has, are missing here.
  EXPECT_EQ(UnitToAnsiByte(0x00E9), '?');
  EXPECT_EQ(UnitToAnsiByte(0x0160), '?');

  const char bytes[] = "\xCF\xF0\xE8\xE2\xE5\xF2 \x88";  // "Привет €"
  char16_t units[sizeof bytes - 1] = {};
  AnsiToWide(bytes, sizeof bytes - 1, units);
  EXPECT_EQ(std::u16string(units, sizeof bytes - 1), u"Привет €");
  char back[sizeof bytes - 1] = {};
  WideToAnsi(units, sizeof bytes - 1, back);
  EXPECT_EQ(std::string(back, sizeof back), std::string(bytes, sizeof bytes - 1));
}

}  // namespace
}  // namespace kestrel::codepage
