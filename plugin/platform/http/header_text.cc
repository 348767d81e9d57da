// Parsing of request header text.
#include "platform/http/header_text.h"

#include "platform/http/header_block.h"

namespace kestrel::inet {

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) {
      switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
          ok = true;
          break;
        default:
          break;
      }
    }
    if (!ok) return false;
  }
  return true;
}

Status ParseHeaderText(std::string_view text, std::vector<HeaderLine>* out) {
  std::vector<HeaderLine> parsed;
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    if (line.find('\0') != std::string_view::npos) return kErrorHttpInvalidHeader;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return kErrorHttpInvalidHeader;
    std::string_view name = line.substr(0, colon);
    if (!IsToken(name)) return kErrorHttpInvalidHeader;
    HeaderLine header;
    header.name.assign(name);
    header.line.assign(line);
    header.empty_value = TrimBlanks(line.substr(colon + 1)).empty();
    parsed.push_back(std::move(header));
  }
  for (HeaderLine& header : parsed) out->push_back(std::move(header));
  return kOk;
}

void PutHeaderLine(std::vector<HeaderLine>* lines, HeaderLine line) {
  for (HeaderLine& existing : *lines) {
    if (EqualsIgnoreCase(existing.name, line.name)) {
      existing = std::move(line);
      return;
    }
  }
  lines->push_back(std::move(line));
}

bool HasHeader(const std::vector<HeaderLine>& lines, std::string_view name) {
  for (const HeaderLine& line : lines) {
    if (EqualsIgnoreCase(line.name, name)) return true;
  }
  return false;
}

}  // namespace kestrel::inet
