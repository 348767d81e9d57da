// Reading version information from memory, and look-ups in it; the same on
// every platform.
#include <cstring>

#include "platform/version/pe_image.h"
#include "platform/version/version_block.h"
#include "platform/version/version_bytes.h"
#include "platform/version/version_info.h"

namespace kestrel {
namespace version_detail {

VersionStatus ReadFromSource(const version_detail::ByteSource& source, VersionInfo* info) {
  *info = VersionInfo{};
  // The raw resource bytes are fetched first and then parsed into a local, so info receives either
  // a complete result or stays empty, with the status of the stage that failed.
  std::vector<uint8_t> data;
  const VersionStatus status = version_detail::ReadVersionResource(source, &data);
  if (status != VersionStatus::kOk) return status;
  VersionInfo parsed;
  const VersionStatus parse = version_detail::ParseVersionBlocks(data, &parsed);
  if (parse == VersionStatus::kOk) *info = std::move(parsed);
  return parse;
}

}  // namespace version_detail

VersionStatus ReadPeVersionInfo(std::span<const uint8_t> image, VersionInfo* info) {
  version_detail::ByteSource source;
  source.size = image.size();
  // The lambda holds a view of the caller's bytes and checks no range itself: offset + out.size()
  // must stay within source.size.
  source.read = [image](uint64_t offset, std::span<uint8_t> out) {
    std::memcpy(out.data(), image.data() + offset, out.size());
    return true;
  };
  return version_detail::ReadFromSource(source, info);
}

std::u16string TranslationTableName(VersionTranslation translation) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  const uint32_t both = (uint32_t{translation.language} << 16) | translation.codePage;
  std::u16string name(8, u'0');
  // Digits are filled from the right, four bits at a time. With language 0x0409 and code page
  // 0x04B0, both is 0x040904B0: i = 0 writes '0' to name[7], i = 1 writes 'b' to name[6].
  for (int i = 0; i < 8; ++i) name[7 - i] = kDigits[(both >> (4 * i)) & 0xF];
  return name;
}

const std::u16string* FindVersionString(const VersionInfo& info, std::u16string_view table,
                                        std::u16string_view name) {
  for (const VersionStringTable& t : info.stringTables) {
    // A matching table that lacks the name does not end the search, so a later table of the same
    // name may still supply it. The first hit wins, and the result points into info, valid only
    // while info's tables are unchanged.
    if (!version_detail::EqualFold(t.name, table)) continue;
    for (const VersionString& s : t.strings) {
      if (version_detail::EqualFold(s.name, name)) return &s.value;
    }
  }
  return nullptr;
}

}  // namespace kestrel
