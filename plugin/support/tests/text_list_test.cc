// Packed text lists: layout, round trip and malformed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tests/test_util.h"
#include "support/text_list.h"

namespace kestrel {
namespace {

using namespace std::string_view_literals;

// Packs texts into one string and unpacks them again, checking the exact layout, the round trip
// and what damaged input gives. A packed list is a ten-character count followed by a ten-character
// length and the units for each item. Unpack builds the input with its NULs, runs UnpackTextList
// from a start offset and hands the list to Drain. Drain empties the list from the front, so the
// order of the items is checked as well as their content.
std::vector<std::u16string> Drain(WideTextList& list) {
  std::vector<std::u16string> items;
  while (list.Count() > 0) items.emplace_back(list.TakeFront().View());
  return items;
}

std::vector<std::u16string> Unpack(std::u16string_view packed, int start = 0) {
  WideText text = Units(packed);
  WideTextList list;
  UnpackTextList(text, start, list);
  return Drain(list);
}

TEST(TextListTest, PackLayout) {
  EXPECT_EQ(PackTextList(WideText()).View(), u"00000000010000000000");
  WideText two = PackTextList(WideText(u"ab"), WideText(u"c"));
  // 10 for the count, 10 + 2 for "ab" and 10 + 1 for "c".
  EXPECT_EQ(two.Length(), 33);
  EXPECT_EQ(two.View(), u"00000000020000000002ab0000000001c");
  std::vector<WideText> none;
  EXPECT_EQ(PackTextList(std::span<const WideText>(none)).View(), u"0000000000");
}

TEST(TextListTest, RoundTripKeepsNulsPercentSignsAndOrder) {
  // The item "0000000009" looks like a length field; it survives because items are cut by their
  // length and not by searching the text.
  std::vector<WideText> texts = {Units(u"a\0b"sv), WideText(u"100%"), WideText(),
                                 WideText(u"0000000009"), WideText(u"\U0001F600\xd800")};
  WideText packed = PackTextList(std::span<const WideText>(texts));
  WideTextList list;
  // Unpacking must replace what the list held; otherwise the count below would be six instead of
  // five.
  list.Append(WideText(u"stale"));
  UnpackTextList(packed.Data(), 0, list);  // as a system string
  ASSERT_EQ(list.Count(), static_cast<int>(texts.size()));
  for (const WideText& t : texts) EXPECT_EQ(list.TakeFront(), t);
}

TEST(TextListTest, StartOffsetSkipsUnits) {
  EXPECT_EQ(Unpack(u"HDR00000000010000000002hi", 3), (std::vector<std::u16string>{u"hi"}));
}

// The declared count decides how many items come out, and missing ones are empty. A length is cut
// to the units that remain, so 9999999999 followed by "ab" gives "ab". Fields are always ten
// characters wide: in the blanks and sign case "        +1" is the length and "a" the item. Units
// left after the last item are ignored.
TEST(TextListTest, MalformedLists) {
  using Items = std::vector<std::u16string>;
  struct Case {
    const char* name;
    std::u16string_view packed;
    int start;
    Items items;
  } const cases[] = {
      {"declares three holds two", u"00000000030000000002ab0000000001c", 0, {u"ab", u"c", u""}},
      {"item cut to what remains", u"00000000010000000009abc", 0, {u"abc"}},
      {"length field cut short", u"0000000002000000000", 0, {u"", u""}},
      {"no length field", u"0000000001", 0, {u""}},
      {"zero count", u"0000000000junk", 0, {}},
      {"negative count", u"-000000003", 0, {}},
      {"no digits", u"abcdefghij", 0, {}},
      {"empty buffer", u"", 0, {}},
      {"start past end", u"0000000001", 11, {}},
      {"negative start counts as 0", u"00000000010000000001x", -5, {u"x"}},
      {"negative length reads as 0", u"0000000002-0000000010000000001x", 0, {u"", u"x"}},
      {"blanks and sign accepted", u"        +2        +1a        +1b", 0, {u"a", u"b"}},
      {"huge declared length", u"00000000029999999999ab", 0, {u"ab", u""}},
      {"count limited by digits", u"00000000010000000001xy", 0, {u"x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Unpack(c.packed, c.start), c.items) << c.name;
  }
}

TEST(TextListTest, HugeCountsDoNotExhaustMemory) {
  std::vector<std::u16string> items = Unpack(u"99999999990000000001a");
  // The declared count is 9999999999 with data for one item. The bounds fix only that the count is
  // limited, not the exact limit. ASSERT keeps items[0] below from reading an empty vector.
  ASSERT_GE(items.size(), 3u);
  EXPECT_LE(items.size(), 2000u);
  EXPECT_EQ(items[0], u"a");
  for (std::size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i], u"");
}

TEST(TextListTest, NullBufferGivesEmptyList) {
  WideTextList list;
  list.Append(WideText(u"old"));
  UnpackTextList(static_cast<const SysChar*>(nullptr), 0, list);
  EXPECT_EQ(list.Count(), 0);
  // A null pointer wins over the length of 25, so nothing is read.
  UnpackTextList(nullptr, 25, 0, list);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace kestrel
