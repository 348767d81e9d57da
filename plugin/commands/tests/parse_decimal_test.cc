/*
 * Checks ParseDecimal and ParseDecimal64 on the same texts, since they differ only in where they
 * saturate. A table covers leading white space, signs, trailing text, inputs without a number and
 * the limits of both widths. A second test builds long texts, to show that the length of the input
 * does not cut the number short.
 */
#include "commands/parse_decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace kestrel::commands {
namespace {

using namespace std::literals;

// Both results are spelled out, as they part beyond 32 bits: "2147483648" stays at kMax32 in one
// and is exact in the other.
struct Case {
  std::u16string_view text;
  int32_t expected32;
  int64_t expected64;
};

constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

TEST(ParseDecimal, ReadsLikeTheCLibrary) {
  const Case cases[] = {
      {u"42"sv, 42, 42},
      {u" 42"sv, 42, 42},
      {u"\t\n\v\f\r 7"sv, 7, 7},
      {u"+5"sv, 5, 5},
      {u"-5"sv, -5, -5},
      {u"16384 bytes"sv, 16384, 16384},
      {u"5000ms"sv, 5000, 5000},
      {u"abc"sv, 0, 0},
      {u""sv, 0, 0},
      {u"0x10"sv, 0, 0},
      {u"- 5"sv, 0, 0},
      {u"+-5"sv, 0, 0},
      {u"00012"sv, 12, 12},
      {u"1 2"sv, 1, 1},
      {u"\u00a05"sv, 0, 0},  // no-break space is not white space of the C locale
      {u"\uff15"sv, 0, 0},   // a full-width digit is not a digit
      {u"12\0"
       u"3"sv,
       12, 12},  // the text ends at its first NUL
      // Bounds and saturation.
      {u"2147483647"sv, kMax32, 2147483647},
      {u"2147483648"sv, kMax32, 2147483648},
      {u"-2147483648"sv, kMin32, -2147483648LL},
      {u"-2147483649"sv, kMin32, -2147483649LL},
      {u"4294967295"sv, kMax32, 4294967295LL},
      {u"9223372036854775807"sv, kMax32, kMax64},
      {u"9223372036854775808"sv, kMax32, kMax64},
      {u"-9223372036854775808"sv, kMin32, kMin64},
      {u"-9223372036854775809"sv, kMin32, kMin64},
      {u"99999999999999999999999999999999999999999999"sv, kMax32, kMax64},
  };
  for (const Case& c : cases) {
    // The length is passed explicitly so that the row with an embedded NUL arrives whole; the
    // parser itself has to stop there and give 12.
    const WideText text(c.text.data(), static_cast<int>(c.text.size()));
    SCOPED_TRACE(std::string(text.Ansi()));
    EXPECT_EQ(ParseDecimal(text), c.expected32);
    EXPECT_EQ(ParseDecimal64(text), c.expected64);
  }
}

TEST(ParseDecimal, ReadsTextsOfAnyLength) {
  // Long runs of blanks or leading zeros do not cut the number off.
  const WideText blanks = WideText(u' ', 100) + u"123";
  const WideText zeros = WideText(u'0', 100) + u"456";
  EXPECT_EQ(ParseDecimal(blanks), 123);
  EXPECT_EQ(ParseDecimal64(blanks), 123);
  EXPECT_EQ(ParseDecimal(zeros), 456);
  EXPECT_EQ(ParseDecimal64(zeros), 456);
  EXPECT_EQ(ParseDecimal64(WideText(u'9', 500)), kMax64);
  // Saturation follows the sign: 500 nines after a minus end at the minimum.
  EXPECT_EQ(ParseDecimal(u"-" + WideText(u'9', 500)), kMin32);
}

}  // namespace
}  // namespace kestrel::commands
