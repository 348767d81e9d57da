// Damaged, truncated and hostile images: every case must end with a status,
// never with a read outside the input or a hang.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "pe_writer.h"
#include "platform/version/version_info.h"

namespace kestrel {
namespace {

using testing::BuiltPe;
using testing::Put16;
using testing::Put32;

BuiltPe GoodImage(bool pe32_plus = false) {
  testing::VersionSpec version;
  version.fileVersionMS = 0x00010002;
  version.fileVersionLS = 0x00030004;
  version.translations = {{0x0409, 0x04B0}};
  version.tables = {{u"040904b0", {{u"FileDescription", u"Good"}, {u"ProductName", u"P"}}}};
  testing::PeSpec pe;
  pe.pe32Plus = pe32_plus;
  pe.versionData = testing::BuildVersionBlocks(version);
  return testing::BuildPe(pe);
}

// One way to spoil a good image. The same `damage` runs on a PE32 and a PE32+ image, whose section
// tables lie 16 bytes apart, so it has to find its target through the offsets in BuiltPe.
struct DamageCase {
  const char* name;
  std::function<void(BuiltPe*)> damage;
  VersionStatus expected;
};

class VersionDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(VersionDamage, EndsWithTheExpectedStatus) {
  for (bool pe32_plus : {false, true}) {
    // Built anew for each format, so that damage from one pass does not carry over into the next.
    BuiltPe pe = GoodImage(pe32_plus);
    GetParam().damage(&pe);
    VersionInfo info;
    EXPECT_EQ(ReadPeVersionInfo(pe.bytes, &info), GetParam().expected)
        << (pe32_plus ? "PE32+" : "PE32");
  }
}

// Offsets inside the structures the writer lays out.
std::size_t CoffField(const BuiltPe& p, std::size_t at) {
  // Skips the 4-byte PE signature. Field 2 is then the section count and field 16 the size of the
  // optional header.
  return p.peHeader + 4 + at;
}
std::size_t LanguageEntry(const BuiltPe& p) {
  // The name directory has a 16-byte header and one 8-byte entry, so the language directory starts
  // 24 bytes on, and its only entry comes after another 16-byte header. The entry's target is 4
  // bytes further.
  return p.nameDirectory + 24 + 16;
}

// The expected status tells how far the reader should get. Broken headers give kNotPeImage, a
// resource tree that cannot be reached or searched for the type gives kNoVersionResource, and a
// fault below the version type gives kBadVersionResource. Sizes that are merely too large, such as
// a raw size past the file or a root length past the data, must still give kOk. A root length of 4
// is less than the 6-byte block header, and one of 10 leaves room for just two key characters and
// no NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionDamage,
    ::testing::Values(
        DamageCase{"Intact", [](BuiltPe*) {}, VersionStatus::kOk},
        DamageCase{"PeOffsetPastTheEnd", [](BuiltPe* p) { Put32(&p->bytes, 0x3C, 0xFFFFFFF0); },
                   VersionStatus::kNotPeImage},
        DamageCase{"PeSignature", [](BuiltPe* p) { p->bytes[p->peHeader + 1] = 'X'; },
                   VersionStatus::kNotPeImage},
        DamageCase{"OptionalMagic", [](BuiltPe* p) { Put16(&p->bytes, p->optionalHeader, 0x107); },
                   VersionStatus::kNotPeImage},
        DamageCase{"OptionalHeaderSizeZero",
                   [](BuiltPe* p) { Put16(&p->bytes, CoffField(*p, 16), 0); },
                   VersionStatus::kNotPeImage},
        DamageCase{"OptionalHeaderSizeHuge",
                   [](BuiltPe* p) { Put16(&p->bytes, CoffField(*p, 16), 0xFFFF); },
                   VersionStatus::kNotPeImage},
        DamageCase{"SectionCountHuge",
                   [](BuiltPe* p) { Put16(&p->bytes, CoffField(*p, 2), 0xFFFF); },
                   VersionStatus::kNotPeImage},
        DamageCase{"NoSections", [](BuiltPe* p) { Put16(&p->bytes, CoffField(*p, 2), 0); },
                   VersionStatus::kNoVersionResource},
        DamageCase{"SectionRawDataPastTheEnd",
                   [](BuiltPe* p) { Put32(&p->bytes, p->sectionTable + 20, 0xFFFFFE00); },
                   VersionStatus::kNoVersionResource},
        DamageCase{"RawSizeBeyondFile",
                   [](BuiltPe* p) { Put32(&p->bytes, p->sectionTable + 16, 0xFFFFFFFF); },
                   VersionStatus::kOk},
        DamageCase{"DirectoryLoopsToTheRoot",
                   [](BuiltPe* p) { Put32(&p->bytes, p->nameDirectory + 20, 0x80000000u); },
                   VersionStatus::kBadVersionResource},
        DamageCase{"DirectoryLoopsToItself",
                   [](BuiltPe* p) {
                     // Entry targets count from the resource root, so the file offset is turned
                     // back into a tree offset, here 24. With the high bit set the entry leads to
                     // its own directory, and following it never arrives at a data entry.
                     Put32(&p->bytes, p->nameDirectory + 20,
                           0x80000000u | static_cast<uint32_t>(p->nameDirectory - p->resourceRoot));
                   },
                   VersionStatus::kBadVersionResource},
        DamageCase{"LanguageEntryIsADirectory",
                   [](BuiltPe* p) { Put32(&p->bytes, LanguageEntry(*p) + 4, 0x80000000u); },
                   VersionStatus::kBadVersionResource},
        DamageCase{"NameDirectoryEmpty",
                   [](BuiltPe* p) { Put16(&p->bytes, p->nameDirectory + 14, 0); },
                   VersionStatus::kBadVersionResource},
        DamageCase{"EntryCountHuge",
                   [](BuiltPe* p) { Put16(&p->bytes, p->resourceRoot + 14, 0xFFFF); },
                   VersionStatus::kNoVersionResource},
        DamageCase{"SubdirectoryOutsideTheSection",
                   [](BuiltPe* p) { Put32(&p->bytes, p->resourceRoot + 20, 0xFFFFFFF0); },
                   VersionStatus::kBadVersionResource},
        DamageCase{"DataOutsideTheSection",
                   [](BuiltPe* p) { Put32(&p->bytes, p->dataEntry, 0x7FFFFFF0); },
                   VersionStatus::kBadVersionResource},
        DamageCase{"DataSizeHuge",
                   [](BuiltPe* p) { Put32(&p->bytes, p->dataEntry + 4, 0xFFFFFFFF); },
                   VersionStatus::kBadVersionResource},
        DamageCase{"DataSizeZero", [](BuiltPe* p) { Put32(&p->bytes, p->dataEntry + 4, 0); },
                   VersionStatus::kBadVersionResource},
        DamageCase{"RootLengthBelowHeader", [](BuiltPe* p) { Put16(&p->bytes, p->versionData, 4); },
                   VersionStatus::kBadVersionResource},
        DamageCase{"RootKeyWithoutEnd", [](BuiltPe* p) { Put16(&p->bytes, p->versionData, 10); },
                   VersionStatus::kBadVersionResource},
        DamageCase{"RootKeyWrong", [](BuiltPe* p) { p->bytes[p->versionData + 6] = 'X'; },
                   VersionStatus::kBadVersionResource},
        DamageCase{"RootLengthPastTheData",
                   [](BuiltPe* p) { Put16(&p->bytes, p->versionData, 0xFFFF); },
                   VersionStatus::kOk},
        DamageCase{"ValueLengthHuge",
                   [](BuiltPe* p) { Put16(&p->bytes, p->versionData + 2, 0xFFFF); },
                   VersionStatus::kOk},
        DamageCase{"RvaCountHuge",
                   [](BuiltPe* p) {
                     // The high byte of the optional header magic tells the formats apart: 0x20B
                     // for PE32+, 0x10B for PE32. The directory count sits at 108 or 92
                     // accordingly.
                     const bool plus = p->bytes[p->optionalHeader + 1] == 0x02;
                     Put32(&p->bytes, p->optionalHeader + (plus ? 108 : 92), 0xFFFFFFFF);
                   },
                   VersionStatus::kOk}),
    [](const ::testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

// Tries each length from 0 up to one byte short of the full image. A read past the end shows up as
// a crash or a sanitizer report and not as a failed expectation.
TEST(VersionTruncated, EveryPrefixEndsCleanly) {
  const BuiltPe pe = GoodImage();
  // Two bytes of the size field are enough for this small resource: 0x34 | 0x01 << 8 is 308.
  const uint32_t data_size =
      static_cast<uint32_t>(pe.bytes[pe.dataEntry + 4] | (pe.bytes[pe.dataEntry + 5] << 8));
  for (std::size_t n = 0; n < pe.bytes.size(); ++n) {
    // An exact-size copy, so a read past the prefix is a read past the buffer.
    const std::vector<uint8_t> prefix(pe.bytes.begin(), pe.bytes.begin() + static_cast<long>(n));
    VersionInfo info;
    const VersionStatus status = ReadPeVersionInfo(prefix, &info);
    // The version data ends at 600 + 308 = 908 in an image of 1024 bytes. Shorter prefixes must
    // fail and leave `info` unfilled; longer ones lack only bytes after the data, so no status is
    // demanded of them.
    if (n < pe.versionData + data_size) {
      EXPECT_NE(status, VersionStatus::kOk) << n;
      EXPECT_FALSE(info.fixed.has_value()) << n;
    }
  }
}

TEST(VersionTruncated, TruncatedFileHasNoVersion) {
  const std::filesystem::path fixture =
      std::filesystem::path(KESTREL_VERSION_FIXTURES) / "tiny_version.exe";
  std::ifstream in(fixture, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A stream that failed to open yields no bytes, so a missing fixture stops the test here.
  ASSERT_GT(bytes.size(), 100u);
  std::string path = (std::filesystem::temp_directory_path() / "kestrel-pe-XXXXXX").string();
  // mkstemp writes the final name into the string itself, so `path` must be mutable. It also
  // creates the file, and the descriptor can be closed because the loop reopens the file by name.
  const int fd = ::mkstemp(path.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The fixture's resource section holds 0x248 bytes at file offset 0xA00;
  // the cuts fall inside the version data, inside the resource directory,
  // before the section and inside the headers.
  for (std::size_t cut : {std::size_t{0xA00 + 0x248 - 16}, std::size_t{0xA00 + 8},
                          std::size_t{0x900}, std::size_t{70}}) {
    // The stream is a temporary that is flushed and closed at the end of this statement, before
    // the reader opens the file. Truncation drops what the previous, longer cut left behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(cut));
    VersionInfo info;
    EXPECT_NE(ReadFileVersionInfo(path, &info), VersionStatus::kOk) << cut;
    EXPECT_FALSE(info.fixed.has_value());
  }
  std::filesystem::remove(path);
}

TEST(VersionCorrupted, RandomDamageNeverEscapesTheInput) {
  const BuiltPe pe = GoodImage(true);
  // A fixed seed makes each run produce the same damage, so a failing round can be repeated. The
  // state must not be zero, because shifts and XORs would then yield zero for good.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  int readable = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = pe.bytes;
    const int changes = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < changes; ++k) {
      // Most damage goes to the headers and the resource tree, where offsets live.
      const std::size_t span = next() % 2 ? pe.versionData + 64 : bytes.size();
      // The new value is drawn before the position, since an assignment evaluates its right side
      // first. It may equal the old byte, so a round can leave the image unchanged.
      bytes[next() % span] = static_cast<uint8_t>(next());
    }
    VersionInfo info;
    if (ReadPeVersionInfo(bytes, &info) == VersionStatus::kOk) {
      ++readable;
      for (const VersionStringTable& t : info.stringTables) {
        // A block's 16-bit length allows at most 0xFFFF bytes, which is 32767 UTF-16 units, so a
        // longer value would have to come from outside its block.
        for (const VersionString& s : t.strings) EXPECT_LE(s.value.size(), 0x8000u);
      }
    }
  }
  // Guards the loop above: if each damaged image were rejected, the check on string lengths would
  // never run.
  EXPECT_GT(readable, 0);
}

}  // namespace
}  // namespace kestrel
