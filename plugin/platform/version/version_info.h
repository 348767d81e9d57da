// Version information of executables: the version resource of a PE image
// (32- and 64-bit), as the fixed file information, the translation list and
// the string tables.
//
// Only the first version resource is read (type 16, its first name, that
// name's first language). Every offset and length in the file is checked
// against the file's size before it is used; the resource tree is walked at a
// fixed depth, so a hostile file can neither make the reader leave the file
// nor loop. A file is never read whole: only the headers, the resource
// directory entries on the way and the version data (at most 64 KiB) are.
#ifndef KESTREL_PLATFORM_VERSION_VERSION_INFO_H_
#define KESTREL_PLATFORM_VERSION_VERSION_INFO_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// The fixed part of the version resource, field for field.
struct FixedFileInfo {
  uint32_t signature = 0;
  uint32_t structVersion = 0;
  uint32_t fileVersionMS = 0;  // high 16 bits: major, low: minor
  uint32_t fileVersionLS = 0;  // high 16 bits: build, low: revision
  uint32_t productVersionMS = 0;
  uint32_t productVersionLS = 0;
  uint32_t fileFlagsMask = 0;
  uint32_t fileFlags = 0;
  uint32_t fileOS = 0;
  uint32_t fileType = 0;
  uint32_t fileSubtype = 0;
  uint32_t fileDateMS = 0;
  uint32_t fileDateLS = 0;
};

// One entry of VarFileInfo\Translation.
struct VersionTranslation {
  uint16_t language = 0;
  uint16_t codePage = 0;
};

struct VersionString {
  std::u16string name;   // e.g. "FileDescription"
  std::u16string value;  // up to its first NUL
};

// One StringFileInfo table; its name is the language and code page as eight
// hexadecimal digits, e.g. "040904b0" or "040904B0".
struct VersionStringTable {
  std::u16string name;
  std::vector<VersionString> strings;
};

struct VersionInfo {
  std::optional<FixedFileInfo> fixed;  // absent when the signature does not match
  std::vector<VersionTranslation> translations;
  std::vector<VersionStringTable> stringTables;
};

enum class VersionStatus {
  kOk,
  kCannotRead,          // the file cannot be opened or read
  kNotPeImage,          // not an MZ/PE image, or its headers are damaged
  kNoVersionResource,   // a PE image without a version resource
  kBadVersionResource,  // the version resource is damaged or lies outside the file
};

// Reads the version information of the PE image in `image`.
VersionStatus ReadPeVersionInfo(std::span<const uint8_t> image, VersionInfo* info);

// Reads the version information of the file at `path`. Only kOk fills `info`.
VersionStatus ReadFileVersionInfo(const std::string& path, VersionInfo* info);

// The table name of a translation: language and code page, each as four
// lower-case hexadecimal digits (0x0409, 0x04B0 gives "040904b0").
std::u16string TranslationTableName(VersionTranslation translation);

// The string `name` of table `table`, both compared without regard to ASCII
// case; null when either is missing.
const std::u16string* FindVersionString(const VersionInfo& info, std::u16string_view table,
                                        std::u16string_view name);

}  // namespace kestrel

#endif  // KESTREL_PLATFORM_VERSION_VERSION_INFO_H_
