/*
 * Feeds recorder output lines to a FakeView and checks what parsing leaves in it: the info fields,
 * the size text and the track rows. A table holds short line sequences, each run on a fresh view,
 * so state carries over only between the lines of one entry. The tests after it cover fields that
 * must survive later lines, a match among thousands of rows, and a long generated sequence
 * compared line by line with the rows that ReferenceApply builds.
 */
#include "core/parse_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/fake_view.h"

namespace tapewell {
namespace {

using Fields = std::map<InfoField, std::string>;

struct Case {
  const char* title;
  std::vector<std::string> lines;  // fed in order into one window
  Fields fields;                   // every field written, with its text
  // Unset means that no line touched the size text; an empty string means that a track line
  // cleared it, as "[buffering 50%] Song B" does.
  std::optional<std::string> size_label;
  std::vector<TrackRow> rows;
};

// Cells are compared byte for byte, so lost bytes are part of the expectation. In the entry about
// an empty name, "[saving] Song B" has no size bracket and is stored as "Song " with an empty Size
// cell. "[done] X" loses its only name byte the same way, and the empty name then matches that
// Size cell: the second row turns to "done" and no third row appears.
const Case kCases[] = {
    {"stream key", {"stream: My Radio"}, {{InfoField::kStream, "My Radio"}}, {}, {}},
    {"line feed in front", {"\nstream: My Radio"}, {{InfoField::kStream, "My Radio"}}, {}, {}},
    {"server name", {"server name: Srv One"}, {{InfoField::kServerName, "Srv One"}}, {}, {}},
    {"bitrate holds any text",
     {"declared bitrate: 128 kbit/s"},
     {{InfoField::kBitrate, "128 kbit/s"}},
     {},
     {}},
    {"meta interval", {"meta interval: 16000"}, {{InfoField::kMetaInterval, "16000"}}, {}, {}},
    {"exactly one byte skipped after the key",
     {"stream:X-Radio"},
     {{InfoField::kStream, "-Radio"}},
     {},
     {}},
    {"key at the very end", {"now stream:"}, {{InfoField::kStream, ""}}, {}, {}},
    {"several keys in one line",
     {"stream: a server name: b"},
     {{InfoField::kStream, "a server name: b"}, {InfoField::kServerName, "b"}},
     {},
     {}},
    {"Connecting hides everything", {"Connecting stream: X [saving] Y [ 1kb]"}, {}, {}, {}},
    {"nothing known", {"hello world", ""}, {}, {}, {}},
    {"first track line gives one row",
     {"[saving] Song A [ 512kb]"},
     {},
     " 512kb",
     {{"saving", "Song A", " 512kb"}}},
    {"same name updates the row",
     {"[saving] Song A [ 512kb]", "[done] Song A [ 900kb]"},
     {},
     " 900kb",
     {{"done", "Song A", " 900kb"}}},
    {"names differing in case share a row; Name cell kept",
     {"[saving] Song A [ 1kb]", "[done] SONG a [ 2kb]"},
     {},
     " 2kb",
     {{"done", "Song A", " 2kb"}}},
    {"different names append",
     {"[saving] Song A [ 1kb]", "[saving] Song B [ 2kb]"},
     {},
     " 2kb",
     {{"saving", "Song A", " 1kb"}, {"saving", "Song B", " 2kb"}}},
    {"track line after a line feed",
     {"\n[saving] Song A [ 1kb]"},
     {},
     " 1kb",
     {{"saving", "Song A", " 1kb"}}},
    {"buffering: no size, name to the end",
     {"[buffering 50%] Song B"},
     {},
     "",
     {{"buffering 50%", "Song B", ""}}},
    {"buffering ignores a size bracket",
     {"[buffering] Song B [ 5kb]"},
     {},
     "",
     {{"buffering", "Song B [ 5kb]", ""}}},
    {"no size bracket, trailing blank", {"[saving] Song C "}, {}, "", {{"saving", "Song C", ""}}},
    {"no size bracket loses the last byte", {"[saving] Song C"}, {}, "", {{"saving", "Song ", ""}}},
    {"empty name matches the first row with an empty cell",
     {"[saving] Song A [ 1kb]", "[saving] Song B", "[done] X"},
     {},
     "",
     {{"saving", "Song A", " 1kb"}, {"done", "Song ", ""}}},
    {"name equal to an earlier Size cell matches that row",
     {"[saving] Song A [ 1kb]", "[done]  1kb [ 7kb]"},
     {},
     " 7kb",
     {{"done", "Song A", " 7kb"}}},
    {"every ] inside the size is skipped",
     {"[saving] Song A [ 1]2kb]"},
     {},
     " 12kb",
     {{"saving", "Song A", " 12kb"}}},
    {"brackets only: the scan runs to the start", {"[done]"}, {}, "*done", {{"done", "", "*done"}}},
    {"brackets out of order", {"]x["}, {}, "", {{"", "", ""}}},
    {"no closing bracket", {"[saving"}, {}, "", {{"", "savin", ""}}},
    {"a line can be both",
     {"stream: [x] y [ 1kb]"},
     {{InfoField::kStream, "[x] y [ 1kb]"}},
     " 1kb",
     {{"x", "y", " 1kb"}}},
    {"UTF-8 passes",
     {"stream: Radio \xC3\xA9t\xC3\xA9", "[saving] Caf\xC3\xA9 [ 1kb]"},
     {{InfoField::kStream, "Radio \xC3\xA9t\xC3\xA9"}},
     " 1kb",
     {{"saving", "Caf\xC3\xA9", " 1kb"}}},
    {"invalid bytes become U+FFFD in every target",
     {"server name: A\xE9", "[s\xFF] N\xC3 [ 1\x80kb]"},
     {{InfoField::kServerName, "A\xEF\xBF\xBD"}},
     " 1\xEF\xBF\xBDkb",
     {{"s\xEF\xBF\xBD", "N\xEF\xBF\xBD", " 1\xEF\xBF\xBDkb"}}},
};

class ParseRecorderLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseRecorderLineTest, UpdatesTheWindow) {
  const Case& c = GetParam();
  FakeView view;
  for (const std::string& line : c.lines) view.Parse(line);
  EXPECT_EQ(view.fields, c.fields);
  EXPECT_EQ(view.size_text, c.size_label);
  EXPECT_EQ(view.rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseRecorderLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                           // GoogleTest takes only letters, digits and underscores here and needs
                           // unique names, so titles must differ in more than blanks and
                           // punctuation: "a-b" and "a b" would both become "a_b".
                           std::string name;
                           for (const char* p = param_info.param.title; *p; ++p) {
                             // Without the cast a byte above 0x7F could be negative, for which
                             // isalnum is undefined.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(ParseRecorderLine, LeavesUnmentionedFieldsAlone) {
  FakeView view;
  view.Parse("stream: One");
  view.Parse("server name: Two");
  view.Parse("unrelated");
  EXPECT_EQ(view.Field(InfoField::kStream), "One");
  EXPECT_EQ(view.Field(InfoField::kServerName), "Two");
}

// Row 17 was added as "Track 17" and the last line says "track 17", so the match must ignore case
// and change that row instead of appending one. A row_reads of 0 shows that it was found without
// reading rows back from the view.
TEST(ParseRecorderLine, FindsRowsWithoutVisitingThem) {
  FakeView view;
  for (int i = 0; i < 5000; ++i) view.Parse("[ripping] Track " + std::to_string(i) + " [ 1kb]");
  view.Parse("[done] track 17 [ 9kb]");
  ASSERT_EQ(view.rows.size(), 5000u);
  EXPECT_EQ(view.rows[17], (TrackRow{"done", "Track 17", " 9kb"}));
  EXPECT_EQ(view.row_reads, 0);
}

TEST(ParseRecorderLine, IndexedRowsFollowTheRuleOfTheFirstMatchFromTheTop) {
  // Names, sizes and names equal to sizes, in mixed case, so that rows
  // match by Name and by Size cells that change over time.
  const char* const names[] = {"A", "a", "B", " 1kb", " 1KB", " 2kb", "", "C"};
  const char* const sizes[] = {" 1kb", " 2kb", " 1KB", "a", "b", ""};
  const char* const statuses[] = {"saving", "done", "buffering"};
  std::uint32_t seed = 12345;
  // The fixed seed makes a failure repeat. Unsigned arithmetic wraps at 32 bits, and the upper
  // half is used because the low bits of such a generator repeat after a few steps. The first call
  // turns 12345 into 3554416254, whose upper half is 54236, so next(3) would give 2 there.
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  FakeView view;
  std::vector<TrackRow> expected;
  for (int i = 0; i < 3000; ++i) {
    std::string line = std::string("[") + statuses[next(3)] + "] " + names[next(8)];
    if (next(4) != 0) line += std::string(" [") + sizes[next(6)] + "]";
    if (next(10) == 0) line = "\n" + line;
    view.Parse(line);
    ReferenceApply(expected, line);
    // Both tables build on their own earlier state, so the test stops at the first difference,
    // before it spreads to later lines.
    ASSERT_EQ(view.rows, expected) << "after line " << i << ": " << line;
  }
}

}  // namespace
}  // namespace tapewell
