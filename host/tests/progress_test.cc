// The progress bar: its lines, and how it follows the values of a transfer.
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kestrel::host {
namespace {

using Clock = ProgressBar::Clock;

// Units step by 1024, and scaled values show three significant digits: 1536 / 1024 gives 1.50,
// while 12.5 MiB needs one decimal. Plain bytes have none.
TEST(ByteCount, UnitsAndPrecision) {
  EXPECT_EQ(ByteCount(0), "0 B");
  EXPECT_EQ(ByteCount(1023), "1023 B");
  EXPECT_EQ(ByteCount(1536), "1.50 KiB");
  EXPECT_EQ(ByteCount(12.5 * 1024 * 1024), "12.5 MiB");
  EXPECT_EQ(ByteCount(3.0 * 1024 * 1024 * 1024), "3.00 GiB");
}

// The arguments are bytes done, total, elapsed seconds and columns. At 40 columns the figures of
// the first line take 24 and the brackets 2, which leaves 14 cells, 7 of them filled at 50%.
TEST(ProgressLine, BarWithATotalCounterWithout) {
  // 40 columns: the bar takes what the figures leave.
  EXPECT_EQ(ProgressLine(512, 1024, 0, 40), "[#######.......]   50%  512 B / 1.00 KiB");
  // More bytes than the total fill the bar and stop at 100%. rfind with position 0 tests for a
  // prefix.
  EXPECT_EQ(ProgressLine(2048, 1024, 0, 40).rfind("[###########]  100%  2.00 KiB", 0), 0u);
  // A total of -1 means unknown, so there is no bar. 1 MiB in 2 seconds makes 512 KiB/s; with no
  // time elapsed, as in the next line, the rate is left out.
  EXPECT_EQ(ProgressLine(1024 * 1024, -1, 2.0, 80), "1.00 MiB  512.0 KiB/s");
  EXPECT_EQ(ProgressLine(0, -1, 0, 80), "0 B");
  // A narrow terminal still gets a bar of ten columns.
  EXPECT_EQ(ProgressLine(0, 100, 1.0, 5).rfind("[..........]", 0), 0u);
}

// Lets a bar write to a temporary file and passes it made-up times counted from t0_, so no test
// has to sleep.
class ProgressBarTest : public ::testing::Test {
 protected:
  void SetUp() override { out_ = std::tmpfile(); }
  void TearDown() override { std::fclose(out_); }
  // Reads the file from its start and leaves the position at the end, so tests call it once the
  // bar has written all they check.
  std::string Output() {
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out_)) > 0) text.append(buffer, n);
    return text;
  }
  // The default total of -1 leaves the size to the `length` variable.
  ProgressBar::Options Options(std::int64_t total = -1) {
    ProgressBar::Options o;
    o.variable = u"progress";
    o.totalVariable = u"length";
    o.total = total;
    return o;
  }
  std::FILE* out_ = nullptr;
  Clock::time_point t0_ = Clock::now();
};

TEST_F(ProgressBarTest, AFinishedTransferEndsWithItsSummary) {
  ProgressBar bar(Options(), out_, false, 60);
  // The total is used, as "1 B / 3 B" below shows, although Offer returns false for this variable.
  EXPECT_FALSE(bar.Offer(u"length", u"3", t0_));
  EXPECT_TRUE(bar.Offer(u"progress", u"1", t0_));
  // Taken but not drawn: 10 ms after the first line is too soon for another, hence no 66% below.
  EXPECT_TRUE(bar.Offer(u"progress", u"2", t0_ + std::chrono::milliseconds(10)));
  EXPECT_TRUE(bar.Offer(u"progress", u"3", t0_ + std::chrono::seconds(3)));
  EXPECT_TRUE(bar.Offer(u"progress", u"3", t0_ + std::chrono::seconds(3)));
  const std::string out = Output();
  // The first value, the one after a second, and the final state.
  EXPECT_NE(out.find("]   33%  1 B / 3 B\n"), std::string::npos) << out;
  EXPECT_NE(out.find("100%  3 B / 3 B  1 B/s\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("66%"), std::string::npos) << out;
  EXPECT_NE(out.find("done: 3 B in 3.00 s (1 B/s)\n"), std::string::npos) << out;
  // The final state is shown once.
  EXPECT_EQ(out.find("100%"), out.rfind("100%")) << out;
}

// Other variables and text that is no number are refused.
TEST_F(ProgressBarTest, FailuresEmptyBodiesAndOtherVariables) {
  ProgressBar bar(Options(), out_, false, 60);
  EXPECT_FALSE(bar.Offer(u"rc", u"0", t0_));
  EXPECT_FALSE(bar.Offer(u"progress", u"not a number", t0_));
  EXPECT_TRUE(bar.Offer(u"progress", u"100", t0_));
  // A value of -1 reports failure, and the message names the last count before it. The 0 that
  // follows counts as an empty transfer that succeeded.
  EXPECT_TRUE(bar.Offer(u"progress", u"-1", t0_));
  EXPECT_TRUE(bar.Offer(u"progress", u"0", t0_));
  const std::string out = Output();
  EXPECT_NE(out.find("failed or aborted after 100 B\n"), std::string::npos) << out;
  EXPECT_NE(out.find("done: 0 B in"), std::string::npos) << out;
}

// A line starts with a carriage return to overwrite the one before. ClearLine also erases to the
// end of the line, so other output can take its place, and Finish leaves the cursor on a new line.
TEST_F(ProgressBarTest, OnATerminalTheLineIsRewrittenInPlace) {
  ProgressBar bar(Options(1000), out_, true, 60);
  bar.Offer(u"progress", u"500", t0_);
  bar.ClearLine();
  bar.Offer(u"progress", u"1000", t0_ + std::chrono::seconds(1));
  bar.Finish();
  const std::string out = Output();
  EXPECT_EQ(out.rfind("\r[", 0), 0u) << out;
  EXPECT_NE(out.find("\r\033[K\r["), std::string::npos) << out;
  EXPECT_EQ(out.back(), '\n');
}

// Options without a variable name switch the bar off.
TEST_F(ProgressBarTest, WithoutAVariableNothingIsTaken) {
  ProgressBar bar(ProgressBar::Options{}, out_, false, 60);
  EXPECT_FALSE(bar.Enabled());
  EXPECT_FALSE(bar.Offer(u"progress", u"1", t0_));
  EXPECT_EQ(Output(), "");
}

}  // namespace
}  // namespace kestrel::host
