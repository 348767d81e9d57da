/*
 * Scans the line once, left to right; each pass of the outer loop builds one argument and starts
 * unquoted. No input is refused: an unclosed quote runs to the end of the line.
 */
#include "platform/command_line.h"

#include <cstddef>

namespace tapewell {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  const std::size_t nul = line.find('\0');
  if (nul != std::string_view::npos) line = line.substr(0, nul);

  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      const char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t slashes = 0;
        while (i < n && line[i] == '\\') {
          ++slashes;
          ++i;
        }
        // Three backslashes and a quote give one backslash and a literal quote; two give one
        // backslash and leave the quote for the next pass.
        if (i < n && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
          // An even count leaves the quote to the grouping rule below.
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.push_back(c);
      ++i;
    }
    // An argument of just "" is kept as an empty string.
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace tapewell
