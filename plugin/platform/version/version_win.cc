// Version information of a file through GetFileVersionInfoW: the system
// loads the version resource, and the same block parser as for images read
// from memory takes it apart (VerQueryValueW cannot list string tables).
#include <windows.h>

#include <vector>

#include "platform/version/version_block.h"
#include "platform/version/version_info.h"

namespace kestrel {
namespace {

std::wstring Widen(const std::string& utf8) {
  std::wstring out;
  if (utf8.empty() || utf8.size() > 0x7FFFFFFF) return out;
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

}  // namespace

VersionStatus ReadFileVersionInfo(const std::string& path, VersionInfo* info) {
  *info = VersionInfo{};
  const std::wstring wide = Widen(path);
  if (wide.empty()) return VersionStatus::kCannotRead;
  if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
    return VersionStatus::kCannotRead;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) return VersionStatus::kNoVersionResource;
  std::vector<uint8_t> data(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, data.data())) {
    return VersionStatus::kNoVersionResource;
  }
  // The fixed part must be where the system says it is.
  void* fixed = nullptr;
  UINT fixedLength = 0;
  if (!VerQueryValueW(data.data(), L"\\", &fixed, &fixedLength)) fixedLength = 0;
  VersionInfo parsed;
  const VersionStatus status = version_detail::ParseVersionBlocks(data, &parsed);
  if (status != VersionStatus::kOk) return status;
  if (fixedLength < sizeof(VS_FIXEDFILEINFO)) parsed.fixed.reset();
  *info = std::move(parsed);
  return VersionStatus::kOk;
}

}  // namespace kestrel
