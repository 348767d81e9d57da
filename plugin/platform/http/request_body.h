// The body of a request: a sequence of byte parts and file ranges.
//
// Byte parts are shared, not copied, so one body can be sent twice (the
// proxy-credential retry) and a copy of a RequestBody is cheap. File ranges
// are read while the request is sent, piece by piece, so an upload of a large
// file never holds the file in memory. The size of every part is fixed when
// it is added; a file that turns out shorter when it is sent fails the send
// with kErrorReadFault, a file that cannot be opened with kErrorFileNotFound.
#ifndef KESTREL_PLATFORM_HTTP_REQUEST_BODY_H_
#define KESTREL_PLATFORM_HTTP_REQUEST_BODY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kestrel::inet {

class RequestBody {
 public:
  struct FileRange {
    std::string path;  // UTF-8 file system path
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  using Part = std::variant<std::shared_ptr<const std::string>, FileRange>;

  RequestBody() = default;
  // A body of exactly these bytes.
  static RequestBody FromBytes(std::string bytes);

  void AppendBytes(std::string bytes);
  void AppendShared(std::shared_ptr<const std::string> bytes);
  // Appends `length` bytes of the file at `path`, starting at `offset`.
  void AppendFile(std::string path, std::uint64_t offset, std::uint64_t length);

  std::uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::vector<Part>& parts() const { return parts_; }

 private:
  std::vector<Part> parts_;
  std::uint64_t size_ = 0;
};

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_REQUEST_BODY_H_
