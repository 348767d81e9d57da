// Building request bodies.
#include "platform/http/request_body.h"

namespace kestrel::inet {

// Builds a body as an ordered list of parts with a running total of their sizes. Byte parts all
// pass through AppendShared.
RequestBody RequestBody::FromBytes(std::string bytes) {
  RequestBody body;
  body.AppendBytes(std::move(bytes));
  return body;
}

void RequestBody::AppendBytes(std::string bytes) {
  AppendShared(std::make_shared<const std::string>(std::move(bytes)));
}

void RequestBody::AppendShared(std::shared_ptr<const std::string> bytes) {
  // Null and empty parts are skipped, so every stored part has a length above zero.
  if (!bytes || bytes->empty()) return;
  size_ += bytes->size();
  parts_.emplace_back(std::move(bytes));
}

void RequestBody::AppendFile(std::string path, std::uint64_t offset, std::uint64_t length) {
  if (length == 0) return;
  size_ += length;
  parts_.emplace_back(FileRange{std::move(path), offset, length});
}

}  // namespace kestrel::inet
