/*
 * Checks how raw recorder output becomes lines and how texts are prepared for display. The
 * splitter tests feed chunks to a LineSplitter, which keeps an unfinished line until a later chunk
 * ends it or TakeRest() fetches it. The display tests cover replacing bad UTF-8, trimming size
 * cells and comparing names.
 */
#include "core/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/display_text.h"

namespace tapewell {
namespace {

using Lines = std::vector<std::string>;

// Only CR followed by LF counts as a pair. In the opposite order each ends a line, which is why
// "one\n\rtwo\r" has an empty line in the middle.
TEST(LineSplitter, CarriageReturnLineFeedAndTheirPairEndALine) {
  const struct {
    const char* output;
    Lines lines;
  } cases[] = {
      {"one\rtwo\r", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},      // information lines on POSIX
      {"one\r\ntwo\r\n", {"one", "two"}},  // CR LF is one line end
      {"one\n\rtwo\r", {"one", "", "two"}},
      {"\r\r", {"", ""}},
      {"\n\n", {"", ""}},
      {"\r\n\r\n", {"", ""}},
  };
  for (const auto& c : cases) {
    LineSplitter s;
    EXPECT_EQ(s.Feed(c.output), c.lines) << c.output;
    EXPECT_FALSE(s.HasPartialLine());
  }
}

TEST(LineSplitter, TheRealRecordersBlockGivesOneLinePerItem) {
  // As the recorder writes it on POSIX: information lines with LF only,
  // status lines with CR only.
  const std::string output =
      "Connecting...\nstream: Radio\nserver name: Icecast 2.4.4\ndeclared bitrate: 128\n"
      "meta interval: 16000\n\n[buffering - | ] A - B\r[ripping...    ] A - B [    1kb]\r";
  LineSplitter s;
  EXPECT_EQ(s.Feed(output), (Lines{"Connecting...", "stream: Radio", "server name: Icecast 2.4.4",
                                   "declared bitrate: 128", "meta interval: 16000", "",
                                   "[buffering - | ] A - B", "[ripping...    ] A - B [    1kb]"}));
}

TEST(LineSplitter, AnEndlessLineIsCutAtTheLimit) {
  LineSplitter s;
  const std::string piece(1000, 'x');
  std::size_t bytes = 0;
  Lines lines;
  for (int i = 0; i < 200; ++i) {  // 200 KB without a line end
    for (std::string& l : s.Feed(piece)) lines.push_back(std::move(l));
    bytes += piece.size();
  }
  // Every kMaxLine bytes make one line, and what is left over stays in the splitter as a partial
  // line.
  ASSERT_EQ(lines.size(), bytes / LineSplitter::kMaxLine);
  for (const std::string& l : lines) EXPECT_EQ(l, std::string(LineSplitter::kMaxLine, 'x'));
  EXPECT_EQ(s.TakeRest().size(), bytes % LineSplitter::kMaxLine);  // nothing lost
  // TakeRest() has emptied the splitter, so the next line starts clean.
  EXPECT_EQ(s.Feed("y\r"), Lines{"y"});
}

TEST(LineSplitter, PartialLineIsCompletedByTheNextChunk) {
  LineSplitter s;
  EXPECT_EQ(s.Feed("[saving] Tra"), Lines{});
  EXPECT_TRUE(s.HasPartialLine());
  EXPECT_EQ(s.Feed("ck 1 [ 1"), Lines{});
  // The third chunk ends the line begun two chunks earlier and starts another, which stays behind
  // as "[done".
  EXPECT_EQ(s.Feed("00kb]\r[done"), Lines{"[saving] Track 1 [ 100kb]"});
  EXPECT_EQ(s.TakeRest(), "[done");
  EXPECT_EQ(s.TakeRest(), "");
}

// The hard cut is 10, right after the first CR: the line is already out, so the LF that opens the
// second chunk must be swallowed and not give an empty line. Cuts at 0 and at the full length feed
// an empty chunk.
TEST(LineSplitter, EverySplitPointGivesTheSameLines) {
  const std::string output = "stream: A\r\n[saving] B [ 1kb]\n[done] B [ 2kb]\r\nnext\r";
  for (std::size_t cut = 0; cut <= output.size(); ++cut) {
    LineSplitter s;
    Lines lines = s.Feed(output.substr(0, cut));
    for (std::string& l : s.Feed(output.substr(cut))) lines.push_back(l);
    EXPECT_EQ(lines, (Lines{"stream: A", "[saving] B [ 1kb]", "[done] B [ 2kb]", "next"})) << cut;
  }
}

// A sequence that breaks off after a valid beginning gives one replacement, as E2 82 does. Where
// the second byte already rules the sequence out, as in ED A0 80, each byte gets its own.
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

TEST(DisplayText, SizeCellLeavesOutTheRecordersPadding) {
  const struct {
    const char* size;
    const char* shown;
  } cases[] = {
      {"  173kb", "173kb"}, {"    1kb", "1kb"}, {" 1,2mb", "1,2mb"},
      {"64kb", "64kb"},     {"1 kb ", "1 kb "},  // blanks inside and after stay
      {"   ", ""},          {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeCellText(c.size), c.shown) << '"' << c.size << '"';
}

TEST(DisplayText, CaseIsIgnoredForAsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoringCase("Song A", "sONG a"));
  EXPECT_FALSE(EqualsIgnoringCase("Song A", "Song B"));
  EXPECT_FALSE(EqualsIgnoringCase("Song", "Song "));
  EXPECT_TRUE(EqualsIgnoringCase("", ""));
  // The second bytes, A9 and 89, differ only in the bit that separates ASCII cases, so folding
  // that bit in all bytes would wrongly match them.
  EXPECT_FALSE(EqualsIgnoringCase("\xC3\xA9", "\xC3\x89"));  // é and É stay apart
}

}  // namespace
}  // namespace tapewell
