// Parser of the VS_VERSIONINFO block tree held by a version resource.
#ifndef KESTREL_PLATFORM_VERSION_VERSION_BLOCK_H_
#define KESTREL_PLATFORM_VERSION_VERSION_BLOCK_H_

#include <cstdint>
#include <span>

#include "platform/version/version_info.h"

namespace kestrel::version_detail {

// Parses the resource bytes; kOk or kBadVersionResource.
VersionStatus ParseVersionBlocks(std::span<const uint8_t> data, VersionInfo* info);

}  // namespace kestrel::version_detail

#endif  // KESTREL_PLATFORM_VERSION_VERSION_BLOCK_H_
