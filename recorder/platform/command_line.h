// Splits a command line into arguments the way a Windows program's start-up
// code does, so a recorder receives the arguments it would get there.
#ifndef TAPEWELL_PLATFORM_COMMAND_LINE_H_
#define TAPEWELL_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace tapewell {

// Rules: blanks and tabs separate arguments; double quotes group text
// (blanks included) and are removed; inside quotes, "" is one literal quote.
// Backslashes are literal except before a double quote: 2n backslashes and a
// quote give n backslashes and a grouping quote, 2n+1 give n backslashes and a
// literal quote. The line ends at the first NUL byte.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_COMMAND_LINE_H_
