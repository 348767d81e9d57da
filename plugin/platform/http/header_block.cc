// Collecting and querying a response header block.
#include "platform/http/header_block.h"

namespace kestrel::inet {
namespace {

std::string_view StripLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ParseStatusLine(std::string_view line, int* status, std::string* reason) {
  // As lenient as libcurl: blanks before "HTTP" in any case, an optional
  // "/version", blanks or tabs, exactly three digits, then the reason phrase
  // (blanks and tabs before it dropped, possibly empty, possibly glued to
  // the digits as in "200OK").
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  if (!EqualsIgnoreCase(line.substr(i, 4), "HTTP")) return false;
  i += 4;
  if (i < line.size() && line[i] == '/') {
    while (i < line.size() && !blank(line[i])) ++i;
  }
  std::size_t digits = i;
  while (i < line.size() && blank(line[i])) ++i;
  if (i == digits || line.size() - i < 3) return false;
  int number = 0;
  for (std::size_t end = i + 3; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    number = number * 10 + (line[i] - '0');
  }
  if (i < line.size() && line[i] >= '0' && line[i] <= '9') return false;
  while (i < line.size() && blank(line[i])) ++i;
  *status = number;
  reason->assign(line.substr(i));
  return true;
}

bool HeaderBlock::AddLine(std::string_view raw) {
  std::string_view line = StripLineEnd(raw);
  int number = 0;
  std::string phrase;
  if (ParseStatusLine(line, &number, &phrase)) {
    Clear();
    status_ = number;
    reason_ = std::move(phrase);
    lines_.emplace_back(line);
    return false;
  }
  if (line.empty()) {
    if (status_ == 0 || ended_) return false;
    ended_ = true;
    return true;
  }
  if (!ended_) lines_.emplace_back(line);
  return false;
}

void HeaderBlock::Clear() {
  lines_.clear();
  reason_.clear();
  status_ = 0;
  ended_ = false;
}

std::optional<std::string_view> HeaderBlock::Find(std::string_view name) const {
  for (std::size_t i = 1; i < lines_.size(); ++i) {
    std::string_view line = lines_[i];
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (EqualsIgnoreCase(TrimBlanks(line.substr(0, colon)), name)) {
      return TrimBlanks(line.substr(colon + 1));
    }
  }
  return std::nullopt;
}

std::string HeaderBlock::Join(std::string_view separator) const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += separator;
  }
  out += separator;
  return out;
}

}  // namespace kestrel::inet
