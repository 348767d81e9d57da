// Streams a RequestBody into libcurl's upload buffer, part by part.
#ifndef KESTREL_PLATFORM_HTTP_BODY_READER_H_
#define KESTREL_PLATFORM_HTTP_BODY_READER_H_

#include <cstddef>
#include <cstdint>

#include "platform/http/inet_status.h"
#include "platform/http/request_body.h"

namespace kestrel::inet {

class BodyReader {
 public:
  BodyReader() = default;
  ~BodyReader();
  BodyReader(const BodyReader&) = delete;
  BodyReader& operator=(const BodyReader&) = delete;

  // Starts over with `body` (kept by reference: it must outlive the reads).
  // Checks that every file part can be opened: kErrorFileNotFound otherwise.
  Status Reset(const RequestBody* body);
  // Back to the first byte (libcurl rewinds when it resends on a fresh connection).
  void Rewind();

  // Copies up to `size` bytes into `out`. Answers the count (0 at the end),
  // or sets `failed()` and answers 0 when a file part ends early or fails.
  std::size_t Read(char* out, std::size_t size);

  bool failed() const { return failed_ != kOk; }
  Status failure() const { return failed_; }
  bool finished() const { return body_ == nullptr || part_ >= body_->parts().size(); }

 private:
  void CloseFile();

  const RequestBody* body_ = nullptr;
  std::size_t part_ = 0;
  std::uint64_t offset_ = 0;  // within the current part
  int fd_ = -1;               // open file of the current part
  Status failed_ = kOk;
};

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_BODY_READER_H_
