#include "core/line_splitter.h"

#include <utility>

namespace tapewell {

std::vector<std::string> LineSplitter::Feed(std::string_view chunk) {
  std::vector<std::string> lines;
  for (const char c : chunk) {
    if (c == '\r') {
      lines.push_back(std::move(partial_));
      partial_.clear();
    } else {
      partial_.push_back(c);
    }
  }
  return lines;
}

std::string LineSplitter::TakeRest() {
  std::string rest = std::move(partial_);
  partial_.clear();
  return rest;
}

}  // namespace tapewell
