// WideText construction, storage, ANSI copy and buffer hand-over.
#include <gtest/gtest.h>

#include <cstring>

#include "support/tests/test_util.h"
#include "support/wide_text.h"

namespace kestrel {
namespace {

using namespace std::string_view_literals;

TEST(WideTextTest, DefaultIsEmptyWithAllocatedNulTerminatedBuffer) {
  WideText t;
  EXPECT_EQ(t.Length(), 0);
  EXPECT_TRUE(t.IsEmpty());
  ASSERT_NE(t.Data(), nullptr);
  EXPECT_EQ(t.Data()[0], 0);
  EXPECT_EQ(SysStringLen(t.Data()), 0u);
}

TEST(WideTextTest, NullPointersGiveEmptyText) {
  // The casts pick the constructor overload, since a bare nullptr would fit both pointer types.
  EXPECT_TRUE(WideText(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_TRUE(WideText(static_cast<const char16_t*>(nullptr)).IsEmpty());
  // An explicit length does not make a null pointer readable: the 5 is ignored.
  EXPECT_TRUE(WideText(static_cast<const char16_t*>(nullptr), 5).IsEmpty());
  EXPECT_STREQ(WideText(static_cast<const char*>(nullptr)).Ansi(), "");
}

TEST(WideTextTest, ConstructorsTakeExactLengthsAndStopAtNulOtherwise) {
  struct Case {
    WideText text;
    std::u16string_view expected;
  };
  // Without a length the source is read up to its first NUL; with one, exactly that many units are
  // taken, so "a\0b" with 3 keeps its NUL. A negative repeat count acts as 0.
  const Case cases[] = {
      {WideText(u"abc"), u"abc"},        {WideText(u"abcdef", 2), u"ab"},
      {WideText(u"a\0b", 3), u"a\0b"sv}, {WideText("xyz"), u"xyz"},
      {WideText("xyz", 1), u"x"},        {WideText("a\0b", 3), u"a\0b"sv},
      {WideText(u'z', 3), u"zzz"},       {WideText(u'z', -1), u""},
      {WideText(u'z', 0), u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.View(), c.expected);
    EXPECT_EQ(SysStringLen(c.text.Data()), c.expected.size());
    EXPECT_EQ(c.text.Data()[c.text.Length()], 0) << "terminator";
  }
}

TEST(WideTextTest, CopyKeepsEmbeddedNulsAndOwnsItsBuffer) {
  WideText a = Units(u"x\0y"sv);
  WideText b(a);
  EXPECT_EQ(b, a);
  // Different addresses show a deep copy, which the write through b then confirms: a still starts
  // with x.
  EXPECT_NE(b.Data(), a.Data());
  b.SetAt(0, u'q');
  EXPECT_EQ(a.GetAt(0), u'x');
  WideText c;
  c = a;
  EXPECT_EQ(c.View(), u"x\0y"sv);
}

TEST(WideTextTest, MoveLeavesAUsableEmptyText) {
  WideText a(u"moved");
  const char16_t* buffer = a.Data();
  WideText b(std::move(a));
  // The buffer itself changes hands, so its address stays the same. The source gets a fresh empty
  // buffer and must accept appends again.
  EXPECT_EQ(b.Data(), buffer);
  EXPECT_TRUE(a.IsEmpty());  // NOLINT(bugprone-use-after-move)
  ASSERT_NE(a.Data(), nullptr);
  a.Append(u"again");
  EXPECT_EQ(a.View(), u"again");
}

TEST(WideTextTest, AnsiFromAnsiBytesKeepsThoseBytes) {
  // Byte E9 becomes U+00E9 and byte 80 becomes U+20AC, one unit per byte, so five bytes give five
  // units.
  const char bytes[] = "caf\xe9\x80";
  WideText t(bytes);
  EXPECT_EQ(t.View(), u"caf\u00e9\u20ac");
  EXPECT_STREQ(t.Ansi(), bytes);
  EXPECT_EQ(t.AnsiLength(), 5);
}

TEST(WideTextTest, AnsiStopsAtFirstNulAndReplacesUnmappableUnits) {
  // U+1F600 takes two UTF-16 units and both are replaced separately. With U+0416 that makes three
  // question marks, hence length 5; the tail after the NUL is not converted.
  WideText t = Units(u"a\u20ac\u0416\U0001F600\0tail"sv);
  EXPECT_STREQ(t.Ansi(), "a\x80???");
  EXPECT_EQ(t.AnsiLength(), 5);
}

TEST(WideTextTest, AnsiIsBuiltOncePerContentAndDroppedOnChange) {
  WideText t(u"abc");
  const char* first = t.Ansi();
  // The same pointer twice shows that the second call reuses the cached copy.
  EXPECT_EQ(t.Ansi(), first);
  t.SetAt(1, u'b');  // same unit: nothing changes
  EXPECT_EQ(t.Ansi(), first);
  t.SetAt(1, u'X');
  EXPECT_STREQ(t.Ansi(), "aXc");
  t.Append(u"d");
  EXPECT_STREQ(t.Ansi(), "aXcd");
  // GetBuffer cuts "aXcd" to two units and must also drop the cached ANSI copy.
  t.GetBuffer(2);
  EXPECT_STREQ(t.Ansi(), "aX");
  t.ToUpper();
  EXPECT_STREQ(t.Ansi(), "AX");
}

TEST(WideTextTest, GetAtOutOfRangeGivesZero) {
  WideText t(u"ab");
  EXPECT_EQ(t.GetAt(-1), 0);
  EXPECT_EQ(t.GetAt(2), 0);
  EXPECT_EQ(t.GetAt(1), u'b');
}

TEST(WideTextTest, SetAtPastTheEndGrowsWithZeroUnits) {
  WideText t(u"ab");
  // The length goes from 2 to 5: units 2 and 3 are zero-filled and unit 4 receives the e.
  t.SetAt(4, u'e');
  EXPECT_EQ(t.View(), u"ab\0\0e"sv);
  EXPECT_EQ(t.Data()[5], 0);
  // A negative index is ignored, so the length stays 5.
  t.SetAt(-1, u'x');
  EXPECT_EQ(t.Length(), 5);
}

TEST(WideTextTest, SetLengthKeepsPrefixAndLengthPrefixFollows) {
  WideText t(u"abcdef");
  t.SetLength(3);
  EXPECT_EQ(t.View(), u"abc");
  EXPECT_EQ(SysStringLen(t.Data()), 3u);
  EXPECT_EQ(t.Data()[3], 0);
  // Growing from 3 to 5 keeps "abc", but units 3 and 4 have no promised value until the test
  // writes them.
  char16_t* buffer = t.GetBuffer(5);
  EXPECT_EQ(t.Length(), 5);
  buffer[3] = u'x';
  buffer[4] = u'y';
  EXPECT_EQ(t.View(), u"abcxy");
  t.Clear();
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_EQ(t.Data()[0], 0);
  t.SetLength(-4);
  EXPECT_TRUE(t.IsEmpty());
}

TEST(WideTextTest, AllocateGivesWritableBufferOfThatLength) {
  WideText t("old");
  // The terminator at index 4 is already in place when Allocate returns, so the loop writes just
  // the four content units.
  char16_t* buffer = t.Allocate(4);
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char16_t>(u'a' + i);
  EXPECT_EQ(t.View(), u"abcd");
  EXPECT_EQ(buffer[4], 0);
  EXPECT_STREQ(t.Ansi(), "abcd");
}

TEST(WideTextTest, AttachThenDetachHandsTheVeryBufferOver) {
  SysString foreign = SysAllocString(u"from host");
  WideText t(u"mine");
  // Attach takes ownership, so foreign is not freed here. Detach passes it back, and the test must
  // then free it.
  t.Attach(foreign);
  EXPECT_EQ(t.Data(), foreign);
  EXPECT_EQ(t.View(), u"from host");
  SysString back = t.Detach();
  EXPECT_EQ(back, foreign);
  EXPECT_TRUE(t.IsEmpty());
  ASSERT_NE(t.Data(), nullptr);
  SysFreeString(back);
}

TEST(WideTextTest, DetachAfterAppendsKeepsLengthPrefixExact) {
  WideText t;
  for (int i = 0; i < 1000; ++i) t.Append(u"0123456789");
  SysString s = t.Detach();
  // Appending leaves spare room in the block. The prefix must report the 10000 units of content
  // and not that larger capacity.
  EXPECT_EQ(SysStringLen(s), 10000u);
  EXPECT_EQ(s[10000], 0);
  // The host may resize or free it with the plain allocator.
  ASSERT_EQ(SysReAllocStringLen(&s, u"short", 5), 1);
  EXPECT_EQ(SysStringLen(s), 5u);
  SysFreeString(s);
}

TEST(WideTextTest, ReservedRoomIsFilledInPlaceAndKeptWhileAppending) {
  WideText t("ab");
  const char* ansi = t.Ansi();
  // Two units already present plus 12500 appends of 8 units make exactly 100002, so the
  // reservation is used up to its last unit.
  t.Reserve(100002);
  EXPECT_EQ(t.View(), u"ab");
  EXPECT_EQ(t.Ansi(), ansi);  // the content did not change
  const char16_t* data = t.Data();
  for (int i = 0; i < 12500; ++i) t.AppendAnsi("01234567", 8);
  EXPECT_EQ(t.Data(), data);  // small appends into a big reservation never move it
  EXPECT_EQ(t.Length(), 100002);
  EXPECT_EQ(t.Data()[100002], 0);
  t.Reserve(10);  // never shrinks
  EXPECT_EQ(t.Length(), 100002);
  t.Clear();
  EXPECT_TRUE(t.IsEmpty());
}

TEST(WideTextTest, AppendAnsiConvertsEveryByteNulsIncluded) {
  WideText t(u"x");
  // The array has no terminator, so the count must be passed. Byte 81 comes out as U+0081 rather
  // than a replacement character.
  const char bytes[] = {'a', 0, '\x80', '\x9f', '\xe9', '\x81'};
  t.AppendAnsi(bytes, 6);
  EXPECT_EQ(t.View(), u"xa\0\u20ac\u0178\u00e9\u0081"sv);
  // A null source and a negative count are both ignored: the length stays at 1 + 6 = 7.
  t.AppendAnsi(nullptr, 3);
  t.AppendAnsi(bytes, -1);
  EXPECT_EQ(t.Length(), 7);
  // Its own ANSI copy (up to the NUL) appended to itself.
  WideText u("abc");
  // The source is the text's own cached copy, which has to stay alive until its bytes are
  // converted.
  u.AppendAnsi(u.Ansi(), u.AnsiLength());
  EXPECT_EQ(u.View(), u"abcabc");
}

TEST(WideTextTest, AttachOfNullGivesEmptyAndSelfAttachIsHarmless) {
  WideText t(u"x");
  t.Attach(nullptr);
  EXPECT_TRUE(t.IsEmpty());
  ASSERT_NE(t.Data(), nullptr);
  WideText u(u"keep");
  // Adopting the buffer already held must not free it first.
  u.Attach(const_cast<SysString>(u.Data()));
  EXPECT_EQ(u.View(), u"keep");
}

TEST(WideTextTest, AllocSysStringCopiesAllUnits) {
  WideText t = Units(u"a\0b"sv);
  SysString s = t.AllocSysString();
  EXPECT_NE(s, t.Data());
  EXPECT_EQ(SysStringLen(s), 3u);
  // The view needs the explicit 3, since a C string read would stop at the embedded NUL.
  EXPECT_EQ(std::u16string_view(s, 3), u"a\0b"sv);
  SysFreeString(s);
}

}  // namespace
}  // namespace kestrel
