// The public entry points: reading from memory or from a file, and look-ups.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file/file.h"
#include "platform/version/pe_image.h"
#include "platform/version/version_block.h"
#include "platform/version/version_bytes.h"
#include "platform/version/version_info.h"

namespace kestrel {
namespace {

bool ReadFully(int fd, uint64_t offset, std::span<uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got =
        ::pread(fd, out.data() + filled, out.size() - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // error, or the file shrank meanwhile
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

VersionStatus ReadFromSource(const version_detail::ByteSource& source, VersionInfo* info) {
  *info = VersionInfo{};
  std::vector<uint8_t> data;
  const VersionStatus status = version_detail::ReadVersionResource(source, &data);
  if (status != VersionStatus::kOk) return status;
  VersionInfo parsed;
  const VersionStatus parse = version_detail::ParseVersionBlocks(data, &parsed);
  if (parse == VersionStatus::kOk) *info = std::move(parsed);
  return parse;
}

}  // namespace

VersionStatus ReadPeVersionInfo(std::span<const uint8_t> image, VersionInfo* info) {
  version_detail::ByteSource source;
  source.size = image.size();
  source.read = [image](uint64_t offset, std::span<uint8_t> out) {
    std::memcpy(out.data(), image.data() + offset, out.size());
    return true;
  };
  return ReadFromSource(source, info);
}

VersionStatus ReadFileVersionInfo(const std::string& path, VersionInfo* info) {
  *info = VersionInfo{};
  file::File fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.IsOpen()) return VersionStatus::kCannotRead;
  struct stat st {};
  if (::fstat(fd.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return VersionStatus::kCannotRead;
  version_detail::ByteSource source;
  source.size = static_cast<uint64_t>(st.st_size);
  const int raw_fd = fd.Descriptor();
  source.read = [raw_fd](uint64_t offset, std::span<uint8_t> out) {
    return ReadFully(raw_fd, offset, out);
  };
  return ReadFromSource(source, info);
}

std::u16string TranslationTableName(VersionTranslation translation) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  const uint32_t both = (uint32_t{translation.language} << 16) | translation.codePage;
  std::u16string name(8, u'0');
  for (int i = 0; i < 8; ++i) name[7 - i] = kDigits[(both >> (4 * i)) & 0xF];
  return name;
}

const std::u16string* FindVersionString(const VersionInfo& info, std::u16string_view table,
                                        std::u16string_view name) {
  for (const VersionStringTable& t : info.stringTables) {
    if (!version_detail::EqualFold(t.name, table)) continue;
    for (const VersionString& s : t.strings) {
      if (version_detail::EqualFold(s.name, name)) return &s.value;
    }
  }
  return nullptr;
}

}  // namespace kestrel
