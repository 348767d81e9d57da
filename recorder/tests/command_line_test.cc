#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapewell {
namespace {

struct Case {
  std::string line;
  std::vector<std::string> args;
};

TEST(SplitCommandLine, WindowsRules) {
  const Case cases[] = {
      {" -d /music ", {"-d", "/music"}},
      {"", {}},
      {"   \t ", {}},
      {"a\tb  c", {"a", "b", "c"}},
      {" -d \"/my music\" -x ", {"-d", "/my music", "-x"}},
      {"a\"b c\"d", {"ab cd"}},                  // quotes inside an argument group and vanish
      {"\"\" x", {"", "x"}},                     // an empty quoted argument stays
      {"\"open", {"open"}},                      // an unclosed quote runs to the end
      {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},      // "" inside quotes is a literal quote
      {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},       // backslashes alone are literal
      {"a\\\"b", {"a\"b"}},                      // \" is a literal quote
      {"\"a\\\\\" b", {"a\\", "b"}},             // \\" is one backslash, then the quote groups
      {"a\\\\\\\"b", {"a\\\"b"}},                // \\\" is a backslash and a literal quote
      {std::string("a b\0c d", 7), {"a", "b"}},  // ends at NUL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << "line: [" << c.line << "]";
  }
}

}  // namespace
}  // namespace tapewell
