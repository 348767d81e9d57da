// Reading a request body for libcurl.
#include "platform/http/body_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <variant>

namespace kestrel::inet {

// Feeds a request body made of in-memory strings and file ranges to a pull-style reader. Reset
// must supply the body first; each Read then resumes from the shared position, a part index plus
// an offset within that part, and may cross several parts in one call. At most one file is open at
// a time, and it belongs to the current part, so it is closed before the position moves on or
// starts over.
BodyReader::~BodyReader() {
  CloseFile();
}

void BodyReader::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status BodyReader::Reset(const RequestBody* body) {
  CloseFile();
  body_ = body;
  part_ = 0;
  offset_ = 0;
  failed_ = kOk;
  if (body_ == nullptr) return kOk;
  for (const RequestBody::Part& part : body_->parts()) {
    if (const auto* file = std::get_if<RequestBody::FileRange>(&part)) {
      int fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return kErrorFileNotFound;
      ::close(fd);
    }
  }
  return kOk;
}

// The status can be dropped: a file that no longer opens is met again by Read, which records the
// failure.
void BodyReader::Rewind() {
  (void)Reset(body_);
}

std::size_t BodyReader::Read(char* out, std::size_t size) {
  std::size_t total = 0;
  while (total < size && !finished() && failed_ == kOk) {
    const RequestBody::Part& part = body_->parts()[part_];
    std::size_t room = size - total;
    if (const auto* bytes = std::get_if<std::shared_ptr<const std::string>>(&part)) {
      const std::string& text = **bytes;
      std::size_t count = std::min<std::size_t>(room, text.size() - offset_);
      std::memcpy(out + total, text.data() + offset_, count);
      total += count;
      offset_ += count;
      // An empty string satisfies this at once, so it is passed over without adding bytes.
      if (offset_ == text.size()) {
        ++part_;
        offset_ = 0;
      }
      continue;
    }
    const auto& file = std::get<RequestBody::FileRange>(part);
    if (fd_ < 0) {
      fd_ = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) {
        failed_ = kErrorFileNotFound;
        break;
      }
    }
    std::uint64_t left = file.length - offset_;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, left));
    // pread takes an absolute position, so a newly opened descriptor needs no seek: a range
    // starting at 100 with 40 bytes already sent reads from 140.
    ssize_t got = ::pread(fd_, out + total, want, static_cast<off_t>(file.offset + offset_));
    if (got < 0 && errno == EINTR) continue;
    // A file that ends before the range's length is a fault, since a shorter body would not match
    // the length the range states.
    if (got <= 0) {
      failed_ = kErrorReadFault;
      break;
    }
    total += static_cast<std::size_t>(got);
    offset_ += static_cast<std::uint64_t>(got);
    if (offset_ == file.length) {
      CloseFile();
      ++part_;
      offset_ = 0;
    }
  }
  // After a failure, bytes copied earlier in this call are not reported; callers tell this 0 from
  // the end of the body through failed().
  return failed_ == kOk ? total : 0;
}

}  // namespace kestrel::inet
