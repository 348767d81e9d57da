// PE headers, section table and resource directory, walked just far enough
// to find the first version resource. All arithmetic is done in 64 bits and
// every range is checked against the image before it is read.
#include "platform/version/pe_image.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/version/version_bytes.h"

namespace kestrel::version_detail {
namespace {

constexpr uint16_t kMzSignature = 0x5A4D;      // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kVersionResourceType = 16;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kResourceDirectorySize = 16;
constexpr std::size_t kResourceEntrySize = 8;

bool ReadAt(const ByteSource& source, uint64_t offset, std::span<uint8_t> out) {
  if (offset > source.size || out.size() > source.size - offset) return false;
  return out.empty() || source.read(offset, out);
}

struct Section {
  uint32_t virtualAddress;
  uint32_t rawSize;
  uint32_t rawOffset;
};

// An image's sections, to map relative virtual addresses to file offsets.
class Image {
 public:
  Image(const ByteSource& source, std::vector<Section> sections)
      : source_(source), sections_(std::move(sections)) {}

  // Reads `out.size()` bytes at `rva`; the whole range must lie in the file
  // data of one section.
  bool ReadRva(uint64_t rva, std::span<uint8_t> out) const {
    for (const Section& s : sections_) {
      if (rva < s.virtualAddress) continue;
      const uint64_t delta = rva - s.virtualAddress;
      if (delta >= s.rawSize || out.size() > s.rawSize - delta) continue;
      return ReadAt(source_, static_cast<uint64_t>(s.rawOffset) + delta, out);
    }
    return false;
  }

 private:
  const ByteSource& source_;
  std::vector<Section> sections_;
};

struct Entry {
  uint32_t name;
  uint32_t target;
};

// The entries of the resource directory at `rva`.
std::optional<std::vector<Entry>> ReadDirectory(const Image& image, uint64_t rva) {
  std::array<uint8_t, kResourceDirectorySize> header{};
  if (!image.ReadRva(rva, header)) return std::nullopt;
  const std::size_t count = std::size_t{Le16(header, 12)} + Le16(header, 14);
  std::vector<uint8_t> raw(count * kResourceEntrySize);
  if (!image.ReadRva(rva + kResourceDirectorySize, raw)) return std::nullopt;
  std::vector<Entry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries[i] = {Le32(raw, i * kResourceEntrySize), Le32(raw, i * kResourceEntrySize + 4)};
  }
  return entries;
}

// Headers and section table; nothing when the file is not a PE image.
std::optional<std::pair<std::vector<Section>, uint32_t>> ReadHeaders(const ByteSource& source,
                                                                     uint32_t* resource_size) {
  std::array<uint8_t, 64> dos{};
  if (!ReadAt(source, 0, dos) || Le16(dos, 0) != kMzSignature) return std::nullopt;
  const uint64_t pe = Le32(dos, 0x3C);

  std::array<uint8_t, 4 + kCoffHeaderSize> coff{};
  if (!ReadAt(source, pe, coff) || Le32(coff, 0) != kPeSignature) return std::nullopt;
  const uint16_t section_count = Le16(coff, 4 + 2);
  const uint16_t optional_size = Le16(coff, 4 + 16);
  const uint64_t optional_at = pe + coff.size();

  std::vector<uint8_t> optional(optional_size);
  if (optional_size < 2 || !ReadAt(source, optional_at, optional)) return std::nullopt;
  std::size_t rva_count_at = 0;
  switch (Le16(optional, 0)) {
    case kPe32Magic:
      rva_count_at = 92;
      break;
    case kPe32PlusMagic:
      rva_count_at = 108;
      break;
    default:
      return std::nullopt;
  }
  const std::size_t directories_at = rva_count_at + 4;
  if (optional.size() < directories_at) return std::nullopt;

  std::vector<uint8_t> table(std::size_t{section_count} * kSectionHeaderSize);
  if (!ReadAt(source, optional_at + optional_size, table)) return std::nullopt;
  std::vector<Section> sections(section_count);
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::size_t at = i * kSectionHeaderSize;
    sections[i] = {Le32(table, at + 12), Le32(table, at + 16), Le32(table, at + 20)};
  }

  // A directory beyond the declared count or the optional header does not exist.
  const std::size_t resource_at = directories_at + kResourceDirectoryIndex * 8;
  uint32_t resource_rva = 0;
  *resource_size = 0;
  if (Le32(optional, rva_count_at) > kResourceDirectoryIndex &&
      optional.size() >= resource_at + 8) {
    resource_rva = Le32(optional, resource_at);
    *resource_size = Le32(optional, resource_at + 4);
  }
  return std::make_pair(std::move(sections), resource_rva);
}

}  // namespace

VersionStatus ReadVersionResource(const ByteSource& source, std::vector<uint8_t>* data) {
  data->clear();
  uint32_t resource_size = 0;
  auto headers = ReadHeaders(source, &resource_size);
  if (!headers) return VersionStatus::kNotPeImage;
  const uint32_t root = headers->second;
  if (root == 0 || resource_size == 0) return VersionStatus::kNoVersionResource;
  const Image image(source, std::move(headers->first));

  // Level 1: the resource type. Subdirectory offsets are relative to the root.
  auto types = ReadDirectory(image, root);
  if (!types) return VersionStatus::kNoVersionResource;
  auto type = std::find_if(types->begin(), types->end(), [](const Entry& e) {
    return (e.name & kHighBit) == 0 && e.name == kVersionResourceType;
  });
  if (type == types->end()) return VersionStatus::kNoVersionResource;

  // Levels 2 and 3: the first name, then its first language.
  uint32_t target = type->target;
  for (int level = 0; level < 2; ++level) {
    if ((target & kHighBit) == 0) return VersionStatus::kBadVersionResource;
    auto entries = ReadDirectory(image, uint64_t{root} + (target & ~kHighBit));
    if (!entries || entries->empty()) return VersionStatus::kBadVersionResource;
    target = entries->front().target;
  }
  if ((target & kHighBit) != 0) return VersionStatus::kBadVersionResource;

  std::array<uint8_t, 16> data_entry{};
  if (!image.ReadRva(uint64_t{root} + target, data_entry)) {
    return VersionStatus::kBadVersionResource;
  }
  const uint32_t data_rva = Le32(data_entry, 0);
  const uint32_t size = std::min(Le32(data_entry, 4), kMaxVersionData);
  data->resize(size);
  if (!image.ReadRva(data_rva, *data)) {
    data->clear();
    return VersionStatus::kBadVersionResource;
  }
  return VersionStatus::kOk;
}

}  // namespace kestrel::version_detail
