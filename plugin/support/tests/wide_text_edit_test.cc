// WideText assignment, appending, search, substrings, comparison, case,
// trimming and replacing.
#include <gtest/gtest.h>

#include "support/tests/test_util.h"
#include "support/wide_text.h"

namespace kestrel {
namespace {

using namespace std::string_view_literals;

// Exercises the editing and searching methods of WideText, mostly through tables of input and
// expected result. A text has a length of its own and may hold NULs, and the methods differ in how
// they treat them: assigning, appending and replacing work on the full length, while comparing and
// case changes stop at the first NUL. Ansi() returns a narrow form that must follow later changes
// of the wide one. Many checks compare View(), which includes the units behind a NUL.
TEST(WideTextEditTest, AssignCopiesAllUnitsAndDropsAnsi) {
  WideText t("old");
  // Makes the narrow form exist before the assignment; if Assign kept it, the check below would
  // still see "old".
  t.Ansi();
  t.Assign(Units(u"n\0w"sv));
  EXPECT_EQ(t.View(), u"n\0w"sv);
  EXPECT_STREQ(t.Ansi(), "n");
  t.Assign(t);
  EXPECT_EQ(t.View(), u"n\0w"sv);
  t.Assign(u"wide");
  EXPECT_EQ(t.View(), u"wide");
  t.Assign("ans\xe9");
  EXPECT_EQ(t.View(), u"ans\u00e9");
}

// The source is the text's own narrow form. Dropping that form before reading it would leave a
// dangling pointer, so the text and the pointer must both stay as they were.
TEST(WideTextEditTest, AssignOfOwnAnsiPointerDoesNothing) {
  WideText t(u"same");
  const char* ansi = t.Ansi();
  t.Assign(ansi);
  EXPECT_EQ(t.View(), u"same");
  EXPECT_EQ(t.Ansi(), ansi);
}

// Null pointers and empty texts add nothing. Narrow input goes through Windows-1252, so the byte
// 0x80 arrives as U+20AC, and the form with a length takes only "xy" of "xyz".
TEST(WideTextEditTest, AppendForms) {
  WideText t;
  t.Append(WideText());
  t.Append(static_cast<const char16_t*>(nullptr));
  t.Append(static_cast<const char*>(nullptr));
  EXPECT_TRUE(t.IsEmpty());
  t.Append(u"ab");
  t.Append("\x80");
  t.Append(u'c');
  t.AppendChar('d');
  t.Append(Units(u"\0e"sv));
  t.Append(u"xyz", 2);
  EXPECT_EQ(t.View(),
            u"ab\u20acc"
            u"d\0exy"sv);
}

TEST(WideTextEditTest, AppendToItselfDoublesIncludingInnerPointers) {
  WideText t(u"abc");
  t.Append(t);
  EXPECT_EQ(t.View(), u"abcabc");
  std::u16string model = u"abcabc";
  // Each round adds everything but the first three units, so the length goes 6, 9, 15 and up to
  // 12291. The buffer has to grow on the way while the source still points into it.
  for (int i = 0; i < 12; ++i) {  // a pointer into its own, growing buffer
    model += model.substr(3);
    t.Append(t.Data() + 3);
  }
  EXPECT_EQ(t.View(), model);
  WideText u(u"xy");
  // The source here is the narrow form, which must stay valid until its units have been appended.
  u.Append(u.Ansi());
  EXPECT_EQ(u.View(), u"xyxy");
}

TEST(WideTextEditTest, Concatenation) {
  WideText w(u"mid");
  EXPECT_EQ((w + w).View(), u"midmid");
  EXPECT_EQ((w + "\xe9").View(), u"mid\u00e9");
  EXPECT_EQ(("<" + w).View(), u"<mid");
  EXPECT_EQ((w + u"!").View(), u"mid!");
  EXPECT_EQ((u"[" + w).View(), u"[mid");
  // The NUL at the end of the left text is kept and does not hide the right one.
  EXPECT_EQ((Units(u"a\0"sv) + w).View(), u"a\0mid"sv);
}

// The units 'b' are at 1, 4 and 6, with the NUL at 5. Find and FindLast therefore disagree about
// units behind a NUL.
TEST(WideTextEditTest, FindUnitAndFindLast) {
  WideText t = Units(u"abcab\0b"sv);
  EXPECT_EQ(t.Find(u'b'), 1);
  EXPECT_EQ(t.Find(u'z'), -1);
  EXPECT_EQ(t.FindLast(u'b'), 6);  // whole length
  EXPECT_EQ(t.FindLast(u'z'), -1);
  WideText after = Units(u"ab\0z"sv);
  EXPECT_EQ(after.Find(u'z'), -1);  // C-string: stops at the NUL
  EXPECT_EQ(after.FindLast(u'z'), 3);
}

// The text has 18 units. An empty or null needle is found at the start position itself, up to and
// including 18; 19 gives -1. A negative start counts as 0.
TEST(WideTextEditTest, FindTextFromStart) {
  WideText t(u"hello world, hello");
  struct Case {
    const char16_t* needle;
    int start;
    int expected;
  } const cases[] = {
      {u"hello", 0, 0}, {u"hello", 1, 13}, {u"hello", 14, -1}, {u"", 5, 5},     {u"", 18, 18},
      {u"", 19, -1},    {u"world", -3, 6}, {nullptr, 2, 2},    {u"xyz", 0, -1}, {u"d", 18, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.Find(c.needle, c.start), c.expected) << "start " << c.start;
  }
  WideText nul = Units(u"ab\0ab"sv);
  // The search from 1 ends at the NUL at 2 and does not reach the second "ab". The next call
  // starts behind the NUL and finds it.
  EXPECT_EQ(nul.Find(u"ab", 1), -1);
  EXPECT_EQ(nul.Find(u"ab", 3), 3);
  EXPECT_EQ(nul.Find(WideText(u"b"), 0), 1);
}

// Counts and positions out of range are clamped. A negative start becomes 0 without shortening the
// count, so Mid(-2, 2) gives "ab". The two extreme int values check that the clamping does not
// overflow; the lowest is written as a difference because 2147483648 does not fit an int.
TEST(WideTextEditTest, SubstringsClamp) {
  WideText t(u"abcde");
  struct Case {
    WideText got;
    const char16_t* expected;
  } const cases[] = {
      {t.Left(2), u"ab"},       {t.Left(-3), u""},
      {t.Left(9), u"abcde"},    {t.Right(2), u"de"},
      {t.Right(-1), u""},       {t.Right(5), u"abcde"},
      {t.Mid(2, 100), u"cde"},  {t.Mid(9, 1), u""},
      {t.Mid(1, 2), u"bc"},     {t.Mid(-2, 2), u"ab"},
      {t.Mid(1, -2), u""},      {t.Mid(0, 5), u"abcde"},
      {t.Mid(3), u"de"},        {t.Mid(-7), u"abcde"},
      {t.Mid(5), u""},          {t.Mid(-2147483647 - 1), u"abcde"},
      {t.Mid(2147483647), u""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.View(), std::u16string_view(c.expected));
}

// Units compare by number: 'B' (0x42) comes before 'a' (0x61), and U+FFFF after it, which fails if
// units are taken as signed. A null pointer compares like an empty text.
TEST(WideTextEditTest, CompareIsOrdinalUpToFirstNul) {
  struct Case {
    WideText text;
    const char16_t* other;
    int sign;
  } const cases[] = {
      {WideText(u"abc"), u"abc", 0}, {WideText(u"abc"), u"abd", -1}, {WideText(u"abd"), u"abc", 1},
      {WideText(u"ab"), u"abc", -1}, {WideText(u"abc"), u"ab", 1},   {Units(u"ab\0x"sv), u"ab", 0},
      {WideText(u"B"), u"a", -1},    {WideText(u"\uffff"), u"a", 1}, {WideText(), nullptr, 0},
      {WideText(u"a"), nullptr, 1},
  };
  for (const auto& c : cases) {
    int got = c.text.Compare(c.other);
    // Reduces the result to -1, 0 or 1, since only its sign is fixed here.
    EXPECT_EQ((got > 0) - (got < 0), c.sign);
  }
  EXPECT_EQ(WideText(u"x").Compare(WideText(u"x")), 0);
}

// '[' and '{' differ by 0x20, just as upper and lower case letters do, so folding must test for
// letters and not merely set that bit.
TEST(WideTextEditTest, CompareNoCaseFoldsAsciiLettersOnly) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  } const cases[] = {
      {u"Content-Type", u"CONTENT-type", true},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", false},
      {u"abc", u"abd", false},
      {u"[", u"{", false},
      {u"", u"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideText(c.a).CompareNoCase(c.b) == 0, c.equal) << "case " << &c - cases;
  }
  EXPECT_EQ(Units(u"AB\0c"sv).CompareNoCase(u"ab"), 0);
  EXPECT_EQ(WideText().CompareNoCase(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(WideText(u"a").CompareNoCase(static_cast<const char16_t*>(nullptr)), 1);
}

TEST(WideTextEditTest, CaseChangesAsciiLettersUpToFirstNul) {
  WideText t = Units(u"aB\u00e9z\0q"sv);
  t.ToUpper();
  EXPECT_EQ(t.View(), u"AB\u00e9Z\0q"sv);
  t.ToLower();
  EXPECT_EQ(t.View(), u"ab\u00e9z\0q"sv);
}

// Trimming at the right looks at the part before the first NUL, and cutting there drops what
// follows: "  x ", NUL, " y" becomes "  x". With no white space before the NUL the text keeps its
// full length. U+00A0 does not count as white space.
TEST(WideTextEditTest, Trimming) {
  struct Case {
    std::u16string_view input;
    std::u16string_view left, right, both;
  } const cases[] = {
      {u"   ", u"", u"", u""},
      {u"a b  ", u"a b  ", u"a b", u"a b"},
      {u"\t\r\n\v\f x", u"x", u"\t\r\n\v\f x", u"x"},
      {u"  x \0 y"sv, u"x \0 y"sv, u"  x"sv, u"x"},  // cut at the white space
      {u"x\0 "sv, u"x\0 "sv, u"x\0 "sv, u"x\0 "sv},  // nothing before the NUL to trim
      {u"\u00a0x", u"\u00a0x", u"\u00a0x", u"\u00a0x"},
      {u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    // The trimming methods change the text itself, so each one needs a fresh copy.
    WideText l = Units(c.input), r = Units(c.input), b = Units(c.input);
    EXPECT_EQ(l.TrimLeft().View(), c.left);
    EXPECT_EQ(r.TrimRight().View(), c.right);
    EXPECT_EQ(b.Trim().View(), c.both);
    // The terminator must move with the new end, or Data() would show old units.
    EXPECT_EQ(b.Data()[b.Length()], 0);
  }
}

// Works past the NUL and can replace the NUL itself. Replacing a unit by itself reports 0,
// although the text has two slashes at that point.
TEST(WideTextEditTest, ReplaceChar) {
  WideText t = Units(u"a.b\0.c"sv);
  EXPECT_EQ(t.ReplaceChar(u'.', u'/'), 2);
  EXPECT_EQ(t.View(), u"a/b\0/c"sv);
  EXPECT_EQ(t.ReplaceChar(u'/', u'/'), 0);
  EXPECT_EQ(t.ReplaceChar(u'\0', u'_'), 1);
  EXPECT_EQ(t.View(), u"a/b_/c");
  EXPECT_EQ(t.ReplaceChar(u'z', u'y'), 0);
}

// Matches do not overlap, and inserted text is not searched again: "aaa" with "a" to "aa" stops
// after 3 and gives six units. An empty or null search text changes nothing, while a null
// replacement deletes the matches. Matches behind a NUL count, but a match cannot span one.
TEST(WideTextEditTest, Replace) {
  struct Case {
    std::u16string_view text;
    const char16_t* find;
    const char16_t* with;
    int count;
    std::u16string_view result;
  } const cases[] = {
      {u"aaaa", u"aa", u"b", 2, u"bb"},       {u"aaaa", u"", u"b", 0, u"aaaa"},
      {u"aaaa", nullptr, u"b", 0, u"aaaa"},   {u"abc", u"x", u"y", 0, u"abc"},
      {u"a-b-c", u"-", u"--", 2, u"a--b--c"}, {u"a-b-c", u"-", nullptr, 2, u"abc"},
      {u"aaa", u"a", u"aa", 3, u"aaaaaa"},    {u"ab\0ab"sv, u"ab", u"X", 2, u"X\0X"sv},
      {u"a\0b"sv, u"ab", u"X", 0, u"a\0b"sv}, {u"\r\n\r\n", u"\r\n", u"\n", 2, u"\n\n"},
  };
  for (const auto& c : cases) {
    WideText t = Units(c.text);
    EXPECT_EQ(t.Replace(c.find, c.with), c.count);
    EXPECT_EQ(t.View(), c.result);
  }
  WideText w(u"k=v");
  EXPECT_EQ(w.Replace(WideText(u"="), WideText(u": ")), 1);
  EXPECT_EQ(w.View(), u"k: v");
}

}  // namespace
}  // namespace kestrel
