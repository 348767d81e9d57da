// WideText::Format conversions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "support/tests/test_util.h"
#include "support/wide_text.h"

namespace kestrel {
namespace {

// Formats values through WideText::Formatted and Format and compares the complete result. Most
// checks follow printf, with the format and the result in UTF-16 and narrow arguments converted on
// the way. The rest fix the cases where the output must stay predictable: null strings, long
// results, unknown conversions and a null format. Formatted returns a new text, whereas Format
// replaces the content of an existing one.
std::u16string_view V(const WideText& t) {
  return t.View();
}

TEST(WideTextFormatTest, IntegerConversions) {
  EXPECT_EQ(V(WideText::Formatted(u"%010d", 42)), u"0000000042");
  EXPECT_EQ(V(WideText::Formatted(u"%d|%i|%u", -7, 8, 4000000000u)), u"-7|8|4000000000");
  EXPECT_EQ(V(WideText::Formatted(u"%x %X %08x %o", 255, 255, 0xbeef, 8)), u"ff FF 0000beef 10");
  // long is 64 bits on LP64 systems, 32 bits on Windows.
  const std::u16string ulongMax = sizeof(long) == 8 ? u"18446744073709551615" : u"4294967295";
  EXPECT_EQ(V(WideText::Formatted(u"%ld %lld %lu %llu", -1L, LLONG_MIN, ULONG_MAX, ULLONG_MAX)),
            u"-1 -9223372036854775808 " + ulongMax + u" 18446744073709551615");
  // The short sizes cut the value: 70000 - 65536 is 4464 for %hd, and 300 - 256 is 44 for %hhu.
  EXPECT_EQ(
      V(WideText::Formatted(u"%zu %hd %hhu %jd", std::size_t{12}, 70000, 300, std::intmax_t{-3})),
      u"12 4464 44 -3");
  // The star takes 4 from the arguments as the width and then prints 5.
  EXPECT_EQ(V(WideText::Formatted(u"[%5d|%-5d|%+d|%*d|%.3d]", 1, 2, 3, 4, 5, 6)),
            u"[    1|2    |+3|   5|006]");
  // The sign counts towards the width of ten, leaving seven zeros before 42.
  EXPECT_EQ(V(WideText::Formatted(u"%010d", -42)), u"-000000042");
}

// %s, %ls and %ws read UTF-16 strings, while %S and %hs read narrow ones, so a mismatched argument
// would be read with the wrong unit size. Precision limits the units taken: %.2s of "xyz" gives
// "xy".
TEST(WideTextFormatTest, StringAndCharacterConversions) {
  const char16_t* wide = u"\u00e9t\u00e9 \U0001F600";
  EXPECT_EQ(V(WideText::Formatted(u"<%s>", wide)), u"<\u00e9t\u00e9 \U0001F600>");
  EXPECT_EQ(V(WideText::Formatted(u"<%ls|%ws>", u"l", u"w")), u"<l|w>");
  EXPECT_EQ(V(WideText::Formatted(u"<%S|%hs>", "caf\xe9", "\x80")), u"<caf\u00e9|\u20ac>");
  EXPECT_EQ(V(WideText::Formatted(u"<%6s|%-4s|%.2s>", u"ab", u"c", u"xyz")), u"<    ab|c   |xy>");
  EXPECT_EQ(V(WideText::Formatted(u"%c%c%C%hc", u'\u20ac', 'A', '\x80', 'b')), u"\u20acA\u20acb");
  EXPECT_EQ(V(WideText::Formatted(u"%3c|%-3c|", 'x', 'y')), u"  x|y  |");
  EXPECT_EQ(V(WideText::Formatted(u"%s", static_cast<const char16_t*>(nullptr))), u"(null)");
  EXPECT_EQ(V(WideText::Formatted(u"100%%")), u"100%");
}

TEST(WideTextFormatTest, FloatingAndPointer) {
  EXPECT_EQ(V(WideText::Formatted(u"%.2f %g %e", 3.14159, 0.5, 1000.0)), u"3.14 0.5 1.000000e+03");
  EXPECT_EQ(V(WideText::Formatted(u"%Lf", 1.5L)), u"1.500000");
  // The text of a pointer differs between C libraries, so only its presence is checked.
  EXPECT_FALSE(WideText::Formatted(u"%p", static_cast<void*>(nullptr)).IsEmpty());
}

TEST(WideTextFormatTest, LongResultsAreComplete) {
  std::u16string long_text(5000, u'x');
  WideText t = WideText::Formatted(u"[%s]%d", long_text.c_str(), 7);
  // Two brackets, 5000 units and one digit. Comparing the end as well shows that the tail was not
  // lost.
  EXPECT_EQ(t.Length(), 5003);
  EXPECT_EQ(t.Right(3).View(), u"x]7");
  WideText padded = WideText::Formatted(u"%300d", 1);
  EXPECT_EQ(padded.Length(), 300);
  EXPECT_EQ(padded.GetAt(299), u'1');
}

// An unknown or unfinished conversion is copied as text and takes no argument, so the 5 still
// reaches %d. That includes %n, which in printf would write through a pointer.
TEST(WideTextFormatTest, OddFormatsAreShownAndConsumeNothing) {
  EXPECT_EQ(V(WideText::Formatted(u"%n|%d", 5)), u"%n|5");
  EXPECT_EQ(V(WideText::Formatted(u"%y%d", 5)), u"%y5");
  EXPECT_EQ(V(WideText::Formatted(u"end %")), u"end %");
  EXPECT_EQ(V(WideText::Formatted(u"end %l")), u"end %l");
  EXPECT_EQ(V(WideText::Formatted(u"a%cb", 0)), u"a");  // cut at the first NUL
}

TEST(WideTextFormatTest, MemberFormatReplacesContentAndNullGivesEmpty) {
  WideText t(u"old content");
  // Creates the narrow form of the old content, which Format must then replace; the later check of
  // Ansi() would otherwise see "old content".
  t.Ansi();
  t.Format(u"%s=%d", u"n", 3);
  EXPECT_EQ(t.View(), u"n=3");
  EXPECT_STREQ(t.Ansi(), "n=3");
  t.Format(nullptr);
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_STREQ(t.Ansi(), "");
}

}  // namespace
}  // namespace kestrel
