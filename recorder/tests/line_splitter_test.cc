#include "core/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/display_text.h"

namespace tapewell {
namespace {

using Lines = std::vector<std::string>;

TEST(LineSplitter, CarriageReturnEndsALineAndLineFeedStaysInIt) {
  LineSplitter s;
  EXPECT_EQ(s.Feed("one\r\ntwo\r"), (Lines{"one", "\ntwo"}));
  EXPECT_EQ(s.Feed("\r\r"), (Lines{"", ""}));
  EXPECT_FALSE(s.HasPartialLine());
}

TEST(LineSplitter, PartialLineIsCompletedByTheNextChunk) {
  LineSplitter s;
  EXPECT_EQ(s.Feed("[saving] Tra"), Lines{});
  EXPECT_TRUE(s.HasPartialLine());
  EXPECT_EQ(s.Feed("ck 1 [ 1"), Lines{});
  EXPECT_EQ(s.Feed("00kb]\r[done"), Lines{"[saving] Track 1 [ 100kb]"});
  EXPECT_EQ(s.TakeRest(), "[done");
  EXPECT_EQ(s.TakeRest(), "");
}

TEST(LineSplitter, EverySplitPointGivesTheSameLines) {
  const std::string output = "stream: A\r\n[saving] B [ 1kb]\r\n[done] B [ 2kb]\r";
  for (std::size_t cut = 0; cut <= output.size(); ++cut) {
    LineSplitter s;
    Lines lines = s.Feed(output.substr(0, cut));
    for (std::string& l : s.Feed(output.substr(cut))) lines.push_back(l);
    EXPECT_EQ(lines, (Lines{"stream: A", "\n[saving] B [ 1kb]", "\n[done] B [ 2kb]"})) << cut;
  }
}

TEST(DisplayText, AsciiAndValidUtf8PassInvalidBecomesReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(ToDisplayText("plain ASCII\x1b\n"), "plain ASCII\x1b\n");
  EXPECT_EQ(ToDisplayText("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"),
            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5");
  EXPECT_EQ(ToDisplayText("a\xE9z"), "a" + r + "z");            // a Windows-1252 byte
  EXPECT_EQ(ToDisplayText("\xC0\xAF"), r + r);                  // overlong
  EXPECT_EQ(ToDisplayText("\xED\xA0\x80"), r + r + r);          // surrogate
  EXPECT_EQ(ToDisplayText("\xF4\x90\x80\x80"), r + r + r + r);  // past U+10FFFF
  EXPECT_EQ(ToDisplayText("\xE2\x82"), r);                      // truncated: one maximal subpart
  EXPECT_EQ(ToDisplayText("\xE2\x82x"), r + "x");
  EXPECT_EQ(ToDisplayText("\x80"), r);
}

TEST(DisplayText, CaseIsIgnoredForAsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoringCase("Song A", "sONG a"));
  EXPECT_FALSE(EqualsIgnoringCase("Song A", "Song B"));
  EXPECT_FALSE(EqualsIgnoringCase("Song", "Song "));
  EXPECT_TRUE(EqualsIgnoringCase("", ""));
  EXPECT_FALSE(EqualsIgnoringCase("\xC3\xA9", "\xC3\x89"));  // é and É stay apart
}

}  // namespace
}  // namespace tapewell
