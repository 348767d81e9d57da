// The recorder's non-ASCII bytes on Windows: stream, server and track names
// are in the ANSI code page and reach the window as its characters; status,
// bitrate, meta interval and size pass as they are (ill-formed UTF-8 becomes
// U+FFFD, so the window's text stays valid).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/display_text.h"
#include "core/parse_line.h"
#include "tests/fake_view.h"

namespace tapewell {
namespace {

class AnsiCodePage1252 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != 1252) GTEST_SKIP() << "needs the ANSI code page 1252, have " << GetACP();
  }
};

TEST_F(AnsiCodePage1252, NamesAreConvertedOtherTextsPassAsTheyAre) {
  FakeView view;
  view.Parse("stream: Radio \xE9t\xE9");
  view.Parse("server name: A\xE9 \x80");
  view.Parse("declared bitrate: 128\xE9");
  view.Parse("meta interval: \xC3\xA9");
  view.Parse("[s\xFF] Caf\xE9 [ 1\x80kb]");
  EXPECT_EQ(view.Field(InfoField::kStream), "Radio \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(view.Field(InfoField::kServerName), "A\xC3\xA9 \xE2\x82\xAC");  // 0x80 is the euro
  EXPECT_EQ(view.Field(InfoField::kBitrate), "128\xEF\xBF\xBD");
  EXPECT_EQ(view.Field(InfoField::kMetaInterval), "\xC3\xA9");
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0], (TrackRow{"s\xEF\xBF\xBD", "Caf\xC3\xA9", " 1\xEF\xBF\xBDkb"}));
  EXPECT_EQ(view.size_text, " 1\xEF\xBF\xBDkb");
}

TEST_F(AnsiCodePage1252, ConvertedNamesStillFindTheirRow) {
  FakeView view;
  view.Parse("[saving] Caf\xE9 [ 1kb]");
  view.Parse("[done] CAF\xE9 [ 2kb]");
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0], (TrackRow{"done", "Caf\xC3\xA9", " 2kb"}));
}

TEST(AnsiToDisplayText, AsciiPassesUnchanged) {
  EXPECT_EQ(AnsiToDisplayText("plain ASCII [1] ~"), "plain ASCII [1] ~");
  EXPECT_EQ(AnsiToDisplayText(""), "");
}

}  // namespace
}  // namespace tapewell
