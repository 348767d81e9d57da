// Test-side writer of PE images with a version resource, so that tests can
// make any layout, well formed or damaged, without shipping binaries.
#ifndef KESTREL_PLATFORM_VERSION_TESTS_PE_WRITER_H_
#define KESTREL_PLATFORM_VERSION_TESTS_PE_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/version/version_info.h"

namespace kestrel::testing {

struct StringTableSpec {
  std::u16string name;
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// How a string block's value length field is written: resource compilers
// disagree (UTF-16 units with the NUL, bytes, or nothing).
enum class StringLengthField { kUnits, kBytes, kZero };

struct VersionSpec {
  bool withFixed = true;
  uint32_t signature = kFixedFileInfoSignature;
  uint32_t fileVersionMS = 0;
  uint32_t fileVersionLS = 0;
  std::vector<VersionTranslation> translations;
  std::vector<StringTableSpec> tables;
  StringLengthField stringLength = StringLengthField::kUnits;
  std::u16string rootKey = u"VS_VERSION_INFO";
};

// The VS_VERSIONINFO bytes of `spec`.
std::vector<uint8_t> BuildVersionBlocks(const VersionSpec& spec);

struct PeSpec {
  bool pe32Plus = false;
  std::optional<std::vector<uint8_t>> versionData;  // nothing: no resource section
  bool otherTypesFirst = false;     // a named type and an icon type before the version type
  bool versionTypeMissing = false;  // the resource tree holds only the icon type
  uint32_t rvaCount = 16;           // declared number of data directories
};

// An image and the file offsets of its parts, for tests that damage them.
struct BuiltPe {
  std::vector<uint8_t> bytes;
  std::size_t peHeader = 0;
  std::size_t optionalHeader = 0;
  std::size_t sectionTable = 0;
  std::size_t resourceRoot = 0;
  std::size_t nameDirectory = 0;
  std::size_t dataEntry = 0;
  std::size_t versionData = 0;
};

BuiltPe BuildPe(const PeSpec& spec);

void Put16(std::vector<uint8_t>* b, std::size_t at, uint16_t v);
void Put32(std::vector<uint8_t>* b, std::size_t at, uint32_t v);

}  // namespace kestrel::testing

#endif  // KESTREL_PLATFORM_VERSION_TESTS_PE_WRITER_H_
