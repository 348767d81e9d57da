// Reading version resources: the fixture made by an outside resource
// compiler, and writer-made images of every well-formed shape.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pe_writer.h"
#include "platform/version/version_info.h"

namespace kestrel {
namespace {

using testing::BuildPe;
using testing::BuildVersionBlocks;
using testing::PeSpec;
using testing::StringLengthField;
using testing::VersionSpec;

std::string Fixture(const char* name) {
  return std::string(KESTREL_VERSION_FIXTURES) + "/" + name;
}

// Looks the description up the way a caller would, in the table named by the first translation.
// The two bracketed texts keep a missing translation apart from a missing table or string, so a
// test can expect either one by comparing text.
std::u16string DescriptionOf(const VersionInfo& info) {
  if (info.translations.empty()) return u"<no translation>";
  const std::u16string* text =
      FindVersionString(info, TranslationTableName(info.translations.front()), u"FileDescription");
  return text ? *text : u"<no description>";
}

// Checks the reader against a file that pe_writer did not make, so a mistake shared by writer and
// reader cannot hide here.
TEST(VersionFixture, ResourceCompiledByWindresIsRead) {
  VersionInfo info;
  ASSERT_EQ(ReadFileVersionInfo(Fixture("tiny_version.exe"), &info), VersionStatus::kOk);
  ASSERT_TRUE(info.fixed.has_value());
  EXPECT_EQ(info.fixed->signature, kFixedFileInfoSignature);
  EXPECT_EQ(info.fixed->fileVersionMS, 0x00060000u);
  // The low word pair holds the third and fourth parts of the version, 12345 in the upper half and
  // 2180 in the lower, so the file version reads 6.0.12345.2180.
  EXPECT_EQ(info.fixed->fileVersionLS, (12345u << 16) | 2180u);
  EXPECT_EQ(info.fixed->productVersionMS, 0x00060000u);
  ASSERT_EQ(info.translations.size(), 1u);
  EXPECT_EQ(info.translations[0].language, 0x0409);
  // Decimal 1200 is 0x04B0, the second half of the table name expected below.
  EXPECT_EQ(info.translations[0].codePage, 1200);
  // The table is named in upper case in the file; look-ups ignore case.
  EXPECT_EQ(TranslationTableName(info.translations[0]), u"040904b0");
  // The three blanks at the end belong to the value and must survive reading.
  EXPECT_EQ(DescriptionOf(info), u"Kestrel Fixture Tool   ");
  const std::u16string* company = FindVersionString(info, u"040904B0", u"companyname");
  // Stops the test before the pointer is dereferenced; a failed look-up answers null, as the last
  // two expectations show.
  ASSERT_NE(company, nullptr);
  EXPECT_EQ(*company, u"Kestrel test fixtures");
  EXPECT_EQ(FindVersionString(info, u"040704b0", u"FileDescription"), nullptr);
  EXPECT_EQ(FindVersionString(info, u"040904b0", u"NoSuchString"), nullptr);
}

TEST(VersionFixture, ProgramWithoutResourcesHasNoVersion) {
  VersionInfo info;
  EXPECT_EQ(ReadFileVersionInfo(Fixture("tiny_no_version.exe"), &info),
            VersionStatus::kNoVersionResource);
  EXPECT_FALSE(info.fixed.has_value());
}

// Passes the same bytes through the in-memory reader and expects the description that the file
// reader gave above; the other fields are not compared.
TEST(VersionFixture, FileAndMemoryReadersAgree) {
  std::ifstream in(Fixture("tiny_version.exe"), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // If the fixture could not be opened the vector is empty, and the test stops here instead of
  // blaming the reader.
  ASSERT_FALSE(bytes.empty());
  VersionInfo info;
  ASSERT_EQ(ReadPeVersionInfo(bytes, &info), VersionStatus::kOk);
  EXPECT_EQ(DescriptionOf(info), u"Kestrel Fixture Tool   ");
}

// A missing path and a directory both count as unreadable, while a file that can be read but holds
// no image gets kNotPeImage.
TEST(VersionFiles, UnreadableOrForeignFiles) {
  VersionInfo info;
  EXPECT_EQ(ReadFileVersionInfo(Fixture("does-not-exist.exe"), &info), VersionStatus::kCannotRead);
  EXPECT_EQ(ReadFileVersionInfo(KESTREL_VERSION_FIXTURES, &info), VersionStatus::kCannotRead);
  EXPECT_EQ(ReadFileVersionInfo(Fixture("tiny.rc"), &info), VersionStatus::kNotPeImage);
}

TEST(TranslationTableName, FourLowerCaseHexDigitsEach) {
  EXPECT_EQ(TranslationTableName({0x0409, 0x04B0}), u"040904b0");
  // Decimal 1252 is 0x04E4, so both numbers are written in hexadecimal and padded with zeros to
  // four digits.
  EXPECT_EQ(TranslationTableName({0x0407, 1252}), u"040704e4");
  EXPECT_EQ(TranslationTableName({0, 0}), u"00000000");
  EXPECT_EQ(TranslationTableName({0xFFFF, 0xABCD}), u"ffffabcd");
}

// One well-formed image and what reading it must give. `pe` leaves versionData empty, because the
// test builds it from `version`; `description` may also be one of the bracketed texts of
// DescriptionOf.
struct ShapeCase {
  const char* name;
  PeSpec pe;
  VersionSpec version;
  bool fixed;
  std::u16string description;
};

class VersionShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(VersionShapes, ReadsFixedInfoTranslationsAndDescription) {
  const ShapeCase& c = GetParam();
  // The parameter is const and shared, so the version bytes go into a copy.
  PeSpec pe = c.pe;
  pe.versionData = BuildVersionBlocks(c.version);
  const std::vector<uint8_t> image = BuildPe(pe).bytes;
  VersionInfo info;
  ASSERT_EQ(ReadPeVersionInfo(image, &info), VersionStatus::kOk);
  // Stops on a mismatch, so that the block below never reads an absent value.
  ASSERT_EQ(info.fixed.has_value(), c.fixed);
  if (c.fixed) {
    EXPECT_EQ(info.fixed->fileVersionMS, c.version.fileVersionMS);
    EXPECT_EQ(info.fixed->fileVersionLS, c.version.fileVersionLS);
  }
  // The sizes must agree before the loop, which indexes both lists with the same `i`.
  ASSERT_EQ(info.translations.size(), c.version.translations.size());
  for (std::size_t i = 0; i < info.translations.size(); ++i) {
    EXPECT_EQ(info.translations[i].language, c.version.translations[i].language);
    EXPECT_EQ(info.translations[i].codePage, c.version.translations[i].codePage);
  }
  EXPECT_EQ(DescriptionOf(info), c.description);
}

VersionSpec Spec(uint32_t ms, uint32_t ls, std::vector<VersionTranslation> translations,
                 std::vector<testing::StringTableSpec> tables) {
  VersionSpec v;
  v.fileVersionMS = ms;
  v.fileVersionLS = ls;
  v.translations = std::move(translations);
  v.tables = std::move(tables);
  return v;
}

const testing::StringTableSpec kEnglish{
    u"040904b0", {{u"CompanyName", u"Example"}, {u"FileDescription", u"Example Browser"}}};
// The upper-case E is deliberate input: TranslationTableName produces 040704e4, so this table is
// found only if look-ups ignore case.
const testing::StringTableSpec kGerman{u"040704E4", {{u"FileDescription", u"Beispiel"}}};

VersionSpec WithoutFixed() {
  VersionSpec v = Spec(0, 0, {{0x0409, 0x04B0}}, {kEnglish});
  // Leaves the root block without a value. The strings and translations after it must still be
  // found.
  v.withFixed = false;
  return v;
}

VersionSpec WrongSignature() {
  VersionSpec v = Spec(1, 2, {{0x0409, 0x04B0}}, {kEnglish});
  // One less than the signature the Windows headers define, so the fixed block has its full size
  // but must be ignored, while the strings are still read.
  v.signature = 0xFEEF04BC;
  return v;
}

// Writes the same strings under one of the three length conventions. "Example Browser" is then
// declared as 16 units, 32 bytes or 0, and the test expects the same text from each.
VersionSpec LengthIn(StringLengthField field) {
  VersionSpec v = Spec(0x00010002, 0x00030004, {{0x0409, 0x04B0}}, {kEnglish});
  v.stringLength = field;
  return v;
}

PeSpec Pe32Plus() {
  PeSpec p;
  p.pe32Plus = true;
  return p;
}

PeSpec OtherTypesFirst() {
  PeSpec p;
  p.otherTypesFirst = true;
  return p;
}

// The version words are packed 16-bit halves: 0x00060000 and 0x0B540884 make 6.0.2900.2180, and
// the PartsAbove9999 case holds 65535.10000.1.65535, so parts use the full range. In
// FirstTranslationChoosesTable the English table comes first in the file, yet the German text is
// expected because the German translation is listed first. TranslationWithoutTable expects no
// fallback to a table of another language.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionShapes,
    ::testing::Values(
        ShapeCase{"Pe32",
                  {},
                  Spec(0x00060000, 0x0B540884, {{0x0409, 0x04B0}}, {kEnglish}),
                  true,
                  u"Example Browser"},
        ShapeCase{"Pe32Plus", Pe32Plus(),
                  Spec(0x00010002, 0x00030004, {{0x0409, 0x04B0}}, {kEnglish}), true,
                  u"Example Browser"},
        ShapeCase{"PartsAbove9999",
                  {},
                  Spec(0xFFFF2710, 0x0001FFFF, {{0x0409, 0x04B0}}, {kEnglish}),
                  true,
                  u"Example Browser"},
        ShapeCase{"FirstTranslationChoosesTable",
                  {},
                  Spec(1, 2, {{0x0407, 0x04E4}, {0x0409, 0x04B0}}, {kEnglish, kGerman}),
                  true,
                  u"Beispiel"},
        ShapeCase{"NoTranslation", {}, Spec(1, 2, {}, {kEnglish}), true, u"<no translation>"},
        ShapeCase{"TranslationWithoutTable",
                  {},
                  Spec(1, 2, {{0x0409, 0x04B0}}, {kGerman}),
                  true,
                  u"<no description>"},
        ShapeCase{"NoStrings", {}, Spec(1, 2, {{0x0409, 0x04B0}}, {}), true, u"<no description>"},
        ShapeCase{"WithoutFixedInfo", {}, WithoutFixed(), false, u"Example Browser"},
        ShapeCase{"WrongSignature", {}, WrongSignature(), false, u"Example Browser"},
        ShapeCase{
            "LengthInBytes", {}, LengthIn(StringLengthField::kBytes), true, u"Example Browser"},
        ShapeCase{"LengthZero", {}, LengthIn(StringLengthField::kZero), true, u"Example Browser"},
        ShapeCase{"OtherTypesFirst", OtherTypesFirst(), Spec(7, 8, {{0x0409, 0x04B0}}, {kEnglish}),
                  true, u"Example Browser"},
        ShapeCase{
            "TrailingBlanksKept",
            {},
            Spec(1, 2, {{0x0409, 0x04B0}}, {{u"040904b0", {{u"FileDescription", u"Padded  \t "}}}}),
            true,
            u"Padded  \t "}),
    [](const ::testing::TestParamInfo<ShapeCase>& p) { return std::string(p.param.name); });

TEST(VersionAbsent, ImagesWithoutAVersionResource) {
  VersionInfo info;
  // The default spec carries no version data, so the image gets a plain data section and its
  // resource directory entry stays zero.
  PeSpec none;
  EXPECT_EQ(ReadPeVersionInfo(BuildPe(none).bytes, &info), VersionStatus::kNoVersionResource);

  PeSpec icon_only;
  icon_only.versionData = BuildVersionBlocks(Spec(1, 2, {}, {}));
  // The version bytes are in the image but filed under the icon type, so the reader must go by the
  // type and not by what the data looks like.
  icon_only.versionTypeMissing = true;
  EXPECT_EQ(ReadPeVersionInfo(BuildPe(icon_only).bytes, &info), VersionStatus::kNoVersionResource);

  // Fewer than three data directories: the resource directory is not there.
  PeSpec short_directory = icon_only;
  // Puts the version type back, which leaves the directory count as the one thing that decides the
  // result.
  short_directory.versionTypeMissing = false;
  // The resource directory has index 2, so a count of 2 ends just before it and 3 is the smallest
  // that includes it. Its entry is filled in either way, so the reader has to respect the count.
  short_directory.rvaCount = 2;
  EXPECT_EQ(ReadPeVersionInfo(BuildPe(short_directory).bytes, &info),
            VersionStatus::kNoVersionResource);
  short_directory.rvaCount = 3;
  EXPECT_EQ(ReadPeVersionInfo(BuildPe(short_directory).bytes, &info), VersionStatus::kOk);
}

TEST(VersionAbsent, FilesThatAreNoPeImage) {
  VersionInfo info;
  // These fail at different points: no bytes, a DOS signature too short to hold the PE header
  // offset at 0x3C, a full-length DOS header of zeros without the signature, and a text script.
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {'M', 'Z'},
      std::vector<uint8_t>(64, 0),
      {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'},
  };
  for (const auto& input : inputs) {
    EXPECT_EQ(ReadPeVersionInfo(input, &info), VersionStatus::kNotPeImage);
  }
}

}  // namespace
}  // namespace kestrel
