// The header block of one response, collected from libcurl's header lines.
//
// libcurl hands every header line of every block it receives (interim 1xx
// answers, a proxy's CONNECT answer, the final response, chunked trailers).
// A status line starts a new block and drops the previous one, so the block
// kept is always the last one; the blank line ends it.
#ifndef KESTREL_PLATFORM_HTTP_HEADER_BLOCK_H_
#define KESTREL_PLATFORM_HTTP_HEADER_BLOCK_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::inet {

class HeaderBlock {
 public:
  // Adds one line as received, with or without its line end. Answers true
  // when the line is the blank line that ends a block with a status line.
  bool AddLine(std::string_view line);

  void Clear();

  // 0 until a status line has been seen.
  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  bool ended() const { return ended_; }
  // Every line of the block, status line first, without line ends.
  const std::vector<std::string>& lines() const { return lines_; }

  // The value of the first header called `name` (ASCII case ignored), with
  // blanks and tabs around it removed.
  std::optional<std::string_view> Find(std::string_view name) const;

  // The lines each followed by `separator`, then one more `separator`.
  std::string Join(std::string_view separator) const;

 private:
  std::vector<std::string> lines_;
  std::string reason_;
  int status_ = 0;
  bool ended_ = false;
};

// Parses a status line ("HTTP/1.1 200 OK", also "http/1.1 200OK",
// "HTTP/1.0\t404", "HTTP 200") into its number and reason phrase.
bool ParseStatusLine(std::string_view line, int* status, std::string* reason);

// `c` with an ASCII capital letter made small.
inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII case-insensitive equality.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// `text` without leading and trailing blanks and tabs.
std::string_view TrimBlanks(std::string_view text);

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_HEADER_BLOCK_H_
