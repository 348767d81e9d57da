#include "platform/registry/reg_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrel::reg_detail {
namespace {

constexpr std::size_t kBlock = 1u << 20;

// Searches are done in windows so that a file whose lines end in CR alone
// does not scan far past each line for an LF.
constexpr std::size_t kWindow = 4096;

// Offset of the first `unit`-byte unit equal to `ch` in [0, n), or n.
std::size_t FindUnit(const uint8_t* p, std::size_t n, std::size_t unit, uint8_t ch) {
  std::size_t pos = 0;
  while (pos < n) {
    const void* hit = std::memchr(p + pos, ch, n - pos);
    if (hit == nullptr) return n;
    const std::size_t k = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - p);
    if (unit == 1) return k;
    if (k % 2 == 0 && k + 1 < n && p[k + 1] == 0) return k;
    pos = k + 1;
  }
  return n;
}

// Offset of the first CR or LF unit in [0, n), or n.
std::size_t FindLineEnd(const uint8_t* p, std::size_t n, std::size_t unit) {
  for (std::size_t start = 0; start < n; start += kWindow) {
    const std::size_t len = std::min(kWindow, n - start);
    const std::size_t lf = FindUnit(p + start, len, unit, '\n');
    const std::size_t cr = FindUnit(p + start, lf, unit, '\r');
    if (cr < len) return start + cr;
  }
  return n;
}

}  // namespace

RegLineReader::RegLineReader(int fd) : fd_(fd), buffer_(kBlock) {
  data_ = buffer_.data();
  DetectBom();
}

RegLineReader::RegLineReader(std::span<const uint8_t> bytes)
    : data_(bytes.data()), end_(bytes.size()), at_end_(true) {
  DetectBom();
}

void RegLineReader::DetectBom() {
  while (end_ - begin_ < 3 && Fill()) {
  }
  const std::size_t n = end_ - begin_;
  const uint8_t* p = data_ + begin_;
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    bom_ = RegBom::kUtf16Le;
    unit_ = 2;
    begin_ += 2;
  } else if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    bom_ = RegBom::kUtf8;
    begin_ += 3;
  }
}

bool RegLineReader::Fill() {
  if (at_end_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // A line longer than the buffer doubles it.
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  data_ = buffer_.data();
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read_error_ = errno != 0 ? errno : EIO;
      at_end_ = true;
      return false;
    }
    if (got == 0) {
      at_end_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
  }
}

bool RegLineReader::UnitIs(std::size_t offset, uint8_t ch) const {
  const uint8_t* p = data_ + begin_ + offset;
  return p[0] == ch && (unit_ == 1 || p[1] == 0);
}

bool RegLineReader::Next(std::span<const uint8_t>* line) {
  if (read_error_ != 0) return false;
  // Where the search resumes after more data came in: the bytes before it
  // hold no line ending.
  std::size_t searched = 0;
  for (;;) {
    const std::size_t pending = end_ - begin_;
    const std::size_t whole = pending - pending % unit_;
    std::size_t end = searched + FindLineEnd(data_ + begin_ + searched, whole - searched, unit_);
    if (end < whole) {
      std::size_t ending = unit_;
      if (UnitIs(end, '\r')) {
        if (end + unit_ >= whole && !at_end_) {
          // A CR at the end of the data read so far: an LF may follow.
          searched = end;
          Fill();
          if (read_error_ != 0) return false;
          continue;
        }
        if (end + unit_ < whole && UnitIs(end + unit_, '\n')) ending += unit_;
      }
      *line = std::span<const uint8_t>(data_ + begin_, end);
      begin_ += end + ending;
      return true;
    }
    if (!at_end_) {
      searched = whole;
      Fill();
      if (read_error_ != 0) return false;
      continue;
    }
    // The last line has no line ending; an odd byte of a UTF-16 file is dropped.
    begin_ = end_;
    if (whole == 0) return false;
    *line = std::span<const uint8_t>(data_ + end_ - pending, whole);
    return true;
  }
}

}  // namespace kestrel::reg_detail
