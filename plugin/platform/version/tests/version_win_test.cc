// Version information through GetFileVersionInfoW: the same answers as the
// reader of images in memory, for the fixtures windres compiled.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/version/version_info.h"

namespace kestrel {
namespace {

// The fixture's path as this process sees it: under Wine the Linux file
// system is drive Z:.
std::string Fixture(const char* name) {
  std::string path = std::string(KESTREL_VERSION_FIXTURES) + "/" + name;
  // The drive goes on while the slashes still lean forward, since the test looks for a leading
  // '/'. For example "/fix/a.exe" becomes "Z:/fix/a.exe" and then "Z:\fix\a.exe"; a relative path
  // gets no drive.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::u16string Description(const VersionInfo& info) {
  if (info.translations.empty()) return u"<none>";
  const std::u16string* text =
      FindVersionString(info, TranslationTableName(info.translations.front()), u"FileDescription");
  return text ? *text : u"<none>";
}

TEST(VersionWindows, TheSystemsReaderAndTheImageReaderAgree) {
  VersionInfo system;
  // The fatal assertions guard the code after them, which dereferences fixed and indexes
  // translations.
  ASSERT_EQ(ReadFileVersionInfo(Fixture("tiny_version.exe"), &system), VersionStatus::kOk);
  ASSERT_TRUE(system.fixed.has_value());
  EXPECT_EQ(system.fixed->fileVersionMS, 0x00060000u);
  EXPECT_EQ(system.fixed->fileVersionLS, (12345u << 16) | 2180u);
  ASSERT_EQ(system.translations.size(), 1u);
  EXPECT_EQ(system.translations[0].language, 0x0409);
  // 1200 is 0x04B0, so Description looks for the table named "040904b0".
  EXPECT_EQ(system.translations[0].codePage, 1200);
  // The trailing spaces are part of the expected value: neither reader may trim it.
  EXPECT_EQ(Description(system), u"Kestrel Fixture Tool   ");

  std::ifstream in(Fixture("tiny_version.exe"), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  VersionInfo image;
  ASSERT_EQ(ReadPeVersionInfo(bytes, &image), VersionStatus::kOk);
  EXPECT_EQ(Description(image), Description(system));
  EXPECT_EQ(image.fixed->fileVersionLS, system.fixed->fileVersionLS);
}

TEST(VersionWindows, NoResourceOrNoFile) {
  VersionInfo info;
  EXPECT_EQ(ReadFileVersionInfo(Fixture("tiny_no_version.exe"), &info),
            VersionStatus::kNoVersionResource);
  // A failed read leaves info in its empty state, so fixed is absent.
  EXPECT_FALSE(info.fixed.has_value());
  EXPECT_EQ(ReadFileVersionInfo(Fixture("missing.exe"), &info), VersionStatus::kCannotRead);
  // An empty path widens to an empty string, which is refused before any system call looks for the
  // file.
  EXPECT_EQ(ReadFileVersionInfo("", &info), VersionStatus::kCannotRead);
}

}  // namespace
}  // namespace kestrel
