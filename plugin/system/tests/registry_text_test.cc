// Registry values as text, and version resources as text, over files the
// tests write and the version layer's PE fixtures.
#include <gtest/gtest.h>

#include <string>

#include "registry_test_env.h"
#include "system/file_version.h"
#include "system/registry_text.h"

namespace kestrel {
namespace {

using testing::AsUtf8;
using testing::EnvGuard;
using testing::TempDir;

// Turns each byte into one UTF-16 unit without decoding, which is right for ASCII alone: a
// two-byte UTF-8 character would become two wrong units. The paths passed through it therefore
// have to be ASCII.
std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// Checks status, text and kind together, because a value of an unsupported type and a missing
// value both give empty text and kOther; only the status tells them apart.
TEST(RegistryTextTest, ReadRegistryValueGivesTextNumbersAndStatus) {
  TempDir dir;
  EnvGuard env;
  for (const char* name : testing::kProxyVariables) env.Unset(name);
  env.Set("KESTREL_REGISTRY_FILE",
          dir.Write("registry.reg", AsUtf8("Windows Registry Editor Version 5.00\r\n\r\n"
                                           "[HKEY_CURRENT_USER\\Software\\Kestrel]\r\n"
                                           "@=\"default text\"\r\n"
                                           "\"Text\"=\"caf\xc3\xa9 \\\"q\\\"\"\r\n"
                                           "\"Negative\"=dword:ffffffff\r\n"
                                           "\"Large\"=dword:7fffffff\r\n"
                                           "\"Expandable\"=hex(2):25,00,41,00,00,00\r\n"
                                           "\"Binary\"=hex:01,02\r\n",
                                           false)));
  struct Row {
    const char* subkey;
    const char16_t* name;
    std::int32_t status;
    std::u16string text;
    RegistryValueKind kind;
  };
  // The dwords sit on both sides of the sign: ffffffff reads as -1, while 7fffffff is the largest
  // positive value, 2147483647. The third row finds the second row's value with the letter case of
  // key and name changed. A missing value and a missing key give the same status.
  const Row rows[] = {
      {"Software\\Kestrel", u"", 0, u"default text", RegistryValueKind::kString},
      {"Software\\Kestrel", u"Text", 0, u"caf\u00e9 \"q\"", RegistryValueKind::kString},
      {"software\\KESTREL", u"text", 0, u"caf\u00e9 \"q\"", RegistryValueKind::kString},
      {"Software\\Kestrel", u"Negative", 0, u"-1", RegistryValueKind::kDword},
      {"Software\\Kestrel", u"Large", 0, u"2147483647", RegistryValueKind::kDword},
      {"Software\\Kestrel", u"Expandable", 0, u"", RegistryValueKind::kOther},
      {"Software\\Kestrel", u"Binary", 0, u"", RegistryValueKind::kOther},
      {"Software\\Kestrel", u"Missing", kRegistryNotFound, u"", RegistryValueKind::kOther},
      {"Software\\Missing", u"", kRegistryNotFound, u"", RegistryValueKind::kOther},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.subkey) + " " + testing::NarrowAscii(row.name));
    // Both outputs start with values that a failed read must replace. If `text` began empty, a
    // call that left it alone on kRegistryNotFound would still pass.
    WideText text(u"stale");
    RegistryValueKind kind = RegistryValueKind::kString;
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::kCurrentUser, WideText(row.subkey),
                                WideText(row.name), &text, &kind),
              row.status);
    EXPECT_EQ(std::u16string(text.View()), row.text);
    EXPECT_EQ(kind, row.kind);
  }
}

// Both functions return text without a status, so each failure has to show as empty text: a
// program without version data, a file that is no program, an empty file, a missing one and a
// folder.
TEST(FileVersionTest, VersionResourceTexts) {
  TempDir dir;
  const std::string fixtures = KESTREL_PE_FIXTURES;
  struct Row {
    std::string path;
    std::u16string version;
    std::u16string description;
  };
  // Short version parts are padded with zeros to four digits, so 6 becomes 0006.
  const Row rows[] = {
      // The description keeps its trailing blanks; a version part above 9999
      // keeps all its digits.
      {fixtures + "/tiny_version.exe", u"0006.0000.12345.2180", u"Kestrel Fixture Tool   "},
      {fixtures + "/tiny_no_version.exe", u"", u""},
      {dir.Write("text.exe", AsUtf8("MZ but not really an executable", false)), u"", u""},
      {dir.Write("empty.exe", {}), u"", u""},
      {dir.path() + "/missing.exe", u"", u""},
      {dir.path(), u"", u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const WideText path(Wide(row.path).c_str());
    EXPECT_EQ(std::u16string(FileVersionText(path).View()), row.version);
    EXPECT_EQ(std::u16string(FileDescriptionText(path).View()), row.description);
  }
}

}  // namespace
}  // namespace kestrel
