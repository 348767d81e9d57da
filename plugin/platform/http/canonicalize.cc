// Browser-mode canonicalisation of object names and URLs.
#include <string>
#include <string_view>

#include "platform/http/inet.h"

namespace kestrel::inet {
namespace {

// Turns a URL or object name into one normal form. The text is split at the first '?' or '#'; the
// part before it has its scheme and authority set apart, dot segments removed from its path, and
// unsuitable bytes percent-escaped, while the rest is carried over untouched. The helpers work on
// views of the input and keep no state.
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Covers controls, space, DEL and each byte of a non-ASCII UTF-8 character. '%' is absent because
// AppendEscaped must look at what follows it.
bool NeedsEscape(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

// Length of "scheme://authority" at the start of `url`, or 0.
std::size_t AuthorityPrefix(std::string_view url) {
  std::size_t i = 0;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (url.empty() || !alpha(url[0])) return 0;
  while (i < url.size() && (alpha(url[i]) || (url[i] >= '0' && url[i] <= '9') || url[i] == '+' ||
                            url[i] == '-' || url[i] == '.')) {
    ++i;
  }
  // Without "://" the text has no authority and is treated wholly as a path.
  if (url.substr(i, 3) != "://") return 0;
  std::size_t slash = url.find('/', i + 3);
  return slash == std::string_view::npos ? url.size() : slash;
}

// RFC 3986 section 5.2.4, on a path without query or fragment.
std::string RemoveDotSegments(std::string_view input) {
  std::string out;
  while (!input.empty()) {
    if (input.substr(0, 3) == "../") {
      input.remove_prefix(3);
    } else if (input.substr(0, 2) == "./") {
      input.remove_prefix(2);
    } else if (input.substr(0, 3) == "/./") {
      // Only "/." is dropped, so the second slash starts the next segment.
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.substr(0, 4) == "/../" || input == "/..") {
      // Keeps the slash after ".." and drops the last segment written. For "/a/b/../c", `out` is
      // "/a/b" when "/../c" is reached; it shrinks to "/a", and "/c" follows, giving "/a/c".
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      std::size_t cut = out.rfind('/');
      // With nothing left to drop the output stays empty, so extra ".." segments cannot climb
      // above the root.
      out.resize(cut == std::string::npos ? 0 : cut);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The search skips a leading slash, so each round moves at least one character and the loop
      // ends.
      std::size_t next = input.find('/', input.front() == '/' ? 1 : 0);
      if (next == std::string_view::npos) next = input.size();
      out.append(input.substr(0, next));
      input.remove_prefix(next);
    }
  }
  return out;
}

void AppendEscaped(std::string_view text, std::string* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // An existing escape is kept, so "%41" is not escaped twice; a stray percent is escaped, so
    // "100%" becomes "100%25".
    bool valid_escape = c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2]);
    bool escape = NeedsEscape(c) || (c == '%' && !valid_escape);
    if (escape) {
      out->push_back('%');
      out->push_back(kDigits[c >> 4]);
      out->push_back(kDigits[c & 0x0F]);
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
}

}  // namespace

Status CanonicalizeUrl(std::string_view url, std::string* out) {
  std::size_t tail_at = url.find_first_of("?#");
  std::string_view head = url.substr(0, tail_at);
  std::string_view tail =
      tail_at == std::string_view::npos ? std::string_view() : url.substr(tail_at);
  // Trailing blanks are trimmed only when there is no query or fragment; otherwise they belong to
  // the tail and stay.
  if (tail_at == std::string_view::npos) {
    while (!head.empty() && (head.back() == ' ' || head.back() == '\t' || head.back() == '\r' ||
                             head.back() == '\n')) {
      head.remove_suffix(1);
    }
  }
  std::size_t authority = AuthorityPrefix(head);
  std::string result;
  AppendEscaped(head.substr(0, authority), &result);
  std::string_view path = head.substr(authority);
  if (authority != 0 && path.empty()) path = "/";
  AppendEscaped(RemoveDotSegments(path), &result);
  result.append(tail);
  *out = std::move(result);
  return kOk;
}

}  // namespace kestrel::inet
