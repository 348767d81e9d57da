// The script language of kestrel-host.
#include "script.h"

#include <gtest/gtest.h>

namespace kestrel::host {
namespace {

// Parses one line under the number 7. An empty result stands for a line that is ignored, not for
// an error: unless the caller asks for the message, a line that fails to parse fails the test
// here.
std::optional<Step> Parse(const std::string& line, std::string* error = nullptr) {
  std::optional<Step> step;
  std::string message;
  bool ok = ParseLine(line, 7, &step, &message);
  if (error != nullptr) *error = ok ? "" : message;
  EXPECT_EQ(ok, error == nullptr || message.empty()) << line << ": " << message;
  return step;
}

TEST(ScriptTest, CallsWithArgumentsQuotesAndReturnVariables) {
  auto step = Parse("  web.host host=example.org  port=8080");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->kind, StepKind::kCall);
  EXPECT_FALSE(step->async);
  EXPECT_EQ(step->target, u"web.host");
  // A synchronous call has no return variable unless the line names one.
  EXPECT_EQ(step->returnVariable, u"");
  EXPECT_EQ(step->arguments, (Pairs{{u"host", u"example.org"}, {u"port", u"8080"}}));
  EXPECT_EQ(step->line, 7);
  // The source keeps the inner spaces as written but loses the leading ones.
  EXPECT_EQ(step->source, "web.host host=example.org  port=8080");

  step = Parse(R"(&web.read ->done local="/tmp/a b" h="x=\"1\"\r\n\u00e9" empty= eq=a=b)");
  ASSERT_TRUE(step);
  EXPECT_TRUE(step->async);
  EXPECT_EQ(step->target, u"web.read");
  EXPECT_EQ(step->returnVariable, u"done");
  EXPECT_EQ(step->arguments, (Pairs{{u"local", u"/tmp/a b"},
                                    {u"h", u"x=\"1\"\r\n\u00e9"},
                                    {u"empty", u""},
                                    {u"eq", u"a=b"}}));

  step = Parse("&web.read");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->returnVariable, u"result");  // the default of asynchronous calls
  // An explicit empty name turns the default off, so the call has no return variable.
  step = Parse("&web.read ->\"\"");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->returnVariable, u"");
  // The two bytes C3 A9 are the UTF-8 form of one character, U+00E9.
  step = Parse("web.x name=caf\xc3\xa9");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->arguments, (Pairs{{u"name", u"caf\u00e9"}}));
}

// Blank lines and comments parse without error but give no step.
TEST(ScriptTest, DirectivesAndIgnoredLines) {
  EXPECT_FALSE(Parse(""));
  EXPECT_FALSE(Parse("   \t"));
  EXPECT_FALSE(Parse("# a comment"));
  auto step = Parse(":load  web");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->kind, StepKind::kLoad);
  EXPECT_EQ(step->name, u"web");
  // Quotes keep the space inside one value; without them the line would have a third word.
  step = Parse(":set Plugin_Window \"12 3\"");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->kind, StepKind::kSet);
  EXPECT_EQ(step->value, u"12 3");
  step = Parse(":moniker base=/srv/app tmp=/tmp");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->pairs, (Pairs{{u"base", u"/srv/app"}, {u"tmp", u"/tmp"}}));
  // The time may be left out for :wait, whereas a bare :sleep is an error.
  step = Parse(":wait");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->milliseconds, kDefaultWaitMilliseconds);
  step = Parse(":sleep 25");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->milliseconds, 25);
  // The text of :echo is taken as it stands: the spaces before it go, those inside and at its end
  // stay.
  step = Parse(":echo  two  words ");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->value, u"two  words ");
  for (const char* bare : {":commands", ":manifest", ":properties", ":aliases"}) {
    EXPECT_TRUE(Parse(bare)) << bare;
  }
}

// Each line must be refused with a message that contains the given part, so the rest of the
// wording can change without breaking the test.
TEST(ScriptTest, BadLinesSayWhatWasExpected) {
  struct Case {
    std::string line;
    std::string expected;  // part of the message
  };
  const Case cases[] = {
      {"web", "expected ALIAS.COMMAND"},
      {".host", "expected ALIAS.COMMAND"},
      {"web.", "expected ALIAS.COMMAND"},
      {"web.host host", "expected NAME=VALUE or ->VARIABLE, got 'host'"},
      {"web.host =x", "expected NAME=VALUE"},
      {"web.host ->a ->b", "return variable is given twice"},
      {"web.host h=\"open", "unterminated quotation mark"},
      {"web.host h=\"\\q\"", "unknown escape \\q"},
      {"web.host h=\"\\u12\"", "four hexadecimal digits"},
      {":load", "expected :load ALIAS"},
      {":load a b", "expected :load ALIAS"},
      {":set key", "expected :set KEY VALUE"},
      {":sleep", "expected :sleep MILLISECONDS"},
      {":sleep soon", "expected :sleep MILLISECONDS, got 'soon'"},
      {":wait -1", "expected :wait [MILLISECONDS]"},
      {":moniker base", "expected NAME=PATH, got 'base'"},
      {":commands all", "without arguments"},
      {":frobnicate", "unknown directive ':frobnicate'"},
      {":repeat", "expected :repeat COUNT"},
      {":repeat often", "expected :repeat COUNT, got 'often'"},
      {":repeat 1 2", "expected :repeat COUNT"},
      {":end now", ":end without arguments"},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<Step> step;
    EXPECT_FALSE(ParseLine(c.line, 3, &step, &error)) << c.line;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.line << " gave: " << error;
  }
}

// Numbers the texts from 1 and labels them "s:1", "s:2" and so on, the prefix expected in the
// error messages.
std::vector<ScriptLine> Lines(const std::vector<std::string>& texts) {
  std::vector<ScriptLine> lines;
  for (const std::string& text : texts) {
    const int number = static_cast<int>(lines.size()) + 1;
    lines.push_back(ScriptLine{text, "s:" + std::to_string(number), number});
  }
  return lines;
}

TEST(ScriptTest, RepeatBlocksArePairedWithTheirEnd) {
  std::vector<Step> steps;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseScript(
      Lines({":repeat 3", "# inside", "a.b", ":repeat 0", "a.c", ":end", ":end", "a.d"}), &steps,
      &errors));
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(steps.size(), 7u);  // the comment gives no step
  EXPECT_EQ(steps[0].kind, StepKind::kRepeat);
  EXPECT_EQ(steps[0].count, 3);
  // Blocks nest: the outer :repeat at 0 belongs to the second :end at 5, the inner one at 2 to the
  // first at 4. The links lead both ways.
  EXPECT_EQ(steps[0].match, 5u);
  EXPECT_EQ(steps[2].count, 0);
  EXPECT_EQ(steps[2].match, 4u);
  EXPECT_EQ(steps[4].kind, StepKind::kEnd);
  EXPECT_EQ(steps[4].match, 2u);
  EXPECT_EQ(steps[5].match, 0u);
  EXPECT_EQ(steps[6].target, u"a.d");
}

TEST(ScriptTest, UnpairedBlocksAndBadLinesAreAllReported) {
  std::vector<Step> steps;
  std::vector<std::string> errors;
  EXPECT_FALSE(
      ParseScript(Lines({":end", ":repeat 2", "a", ":repeat 1", "a.b", ":end"}), &steps, &errors));
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "s:1: :end without a :repeat before it",
                        "s:3: expected ALIAS.COMMAND (for example web.host host=example.org) or a "
                        "directive such as :load web, got 'a'",
                        "s:2: :repeat without an :end after it"}));
}

}  // namespace
}  // namespace kestrel::host
