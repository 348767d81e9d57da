// WideTextList queue behaviour.
#include <gtest/gtest.h>

#include "support/tests/test_util.h"
#include "support/wide_text_list.h"

namespace kestrel {
namespace {

TEST(WideTextListTest, TakeFrontOfEmptyListGivesEmptyText) {
  WideTextList list;
  EXPECT_TRUE(list.TakeFront().IsEmpty());
  EXPECT_EQ(list.Count(), 0);
}

// The list keeps its own copy of an appended text, so changing a afterwards leaves the stored item
// at "a". An empty text is a real item: it counts among the three, and taking it out still lowers
// the count, unlike a TakeFront on an empty list.
TEST(WideTextListTest, FirstInFirstOutWithCopies) {
  WideTextList list;
  WideText a(u"a");
  list.Append(a);
  list.Append(WideText(u"b"));
  list.Append(WideText());
  a.Append(u"changed");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.TakeFront().View(), u"a");
  EXPECT_EQ(list.TakeFront().View(), u"b");
  list.Append(WideText(u"c"));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.TakeFront().IsEmpty());
  EXPECT_EQ(list.TakeFront().View(), u"c");
  EXPECT_EQ(list.Count(), 0);
  list.Append(WideText(u"d"));  // usable again after draining
  EXPECT_EQ(list.TakeFront().View(), u"d");
}

TEST(WideTextListTest, ClearEmptiesAndMoveTransfers) {
  WideTextList list;
  for (int i = 0; i < 200000; ++i) list.Append(WideText(u"x"));  // long chains clear iteratively
  // The move has to reset the source's count as well as hand the items over, since both lists are
  // still checked and later destroyed.
  WideTextList other(std::move(list));
  EXPECT_EQ(other.Count(), 200000);
  EXPECT_EQ(list.Count(), 0);  // NOLINT(bugprone-use-after-move)
  other.Clear();
  EXPECT_EQ(other.Count(), 0);
  EXPECT_TRUE(other.TakeFront().IsEmpty());
}

}  // namespace
}  // namespace kestrel
