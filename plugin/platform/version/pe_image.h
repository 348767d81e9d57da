// Locates the version resource inside a PE image read through a ByteSource.
#ifndef KESTREL_PLATFORM_VERSION_PE_IMAGE_H_
#define KESTREL_PLATFORM_VERSION_PE_IMAGE_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/version/version_info.h"

namespace kestrel::version_detail {

// Random access to the bytes of an image: `read` fills all of `out` from
// `offset` or answers false. The reader never asks past `size`.
struct ByteSource {
  uint64_t size = 0;
  std::function<bool(uint64_t offset, std::span<uint8_t> out)> read;
};

// The version resource never exceeds what its 16-bit length field can say.
inline constexpr uint32_t kMaxVersionData = 0xFFFF;

// Reads the bytes of the first version resource into `data`.
VersionStatus ReadVersionResource(const ByteSource& source, std::vector<uint8_t>* data);

// Reads and parses the first version resource; only kOk fills `info`.
VersionStatus ReadFromSource(const ByteSource& source, VersionInfo* info);

}  // namespace kestrel::version_detail

#endif  // KESTREL_PLATFORM_VERSION_PE_IMAGE_H_
