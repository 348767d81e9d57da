/*
 * Cuts a byte stream into lines one character at a time; the partial line and the carriage return
 * flag carry over between calls, so a chunk may end anywhere.
 */
#include "core/line_splitter.h"

#include <utility>

namespace tapewell {

std::vector<std::string> LineSplitter::Feed(std::string_view chunk) {
  std::vector<std::string> lines;
  for (const char c : chunk) {
    const bool lf_after_cr = c == '\n' && after_cr_;
    after_cr_ = c == '\r';
    if (lf_after_cr) continue;  // the second half of CR LF
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(partial_));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      partial_.clear();
      continue;
    }
    partial_.push_back(c);
    if (partial_.size() >= kMaxLine) {
      lines.push_back(std::move(partial_));
      partial_.clear();
    }
  }
  return lines;
}

std::string LineSplitter::TakeRest() {
  std::string rest = std::move(partial_);
  partial_.clear();
  after_cr_ = false;
  return rest;
}

}  // namespace tapewell
