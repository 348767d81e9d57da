// Registry files as the registry editor writes them: the merged view of
// HKEY_CLASSES_ROOT, full exports far above 16 MiB in both formats, and
// files that cannot be used.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "registry_test_env.h"

namespace kestrel {
namespace {

using testing::AsUtf16Le;
using testing::AsUtf8;
using testing::EnvGuard;
using testing::ExportForm;
using testing::TempDir;

// Writes registry files into a temporary folder, points KESTREL_REGISTRY_FILE at them and queries
// them through the public registry functions. The fixture clears the proxy variables, UseExport
// installs a small export, and Read turns either a value or an error status into one string, so
// tables can list both in the same column. The large exports come from WriteRegistryExport, which
// puts filler between known keys. Each scenario has to set the variable before its first query,
// since that decides which file is read.
constexpr char kSettingsKey[] =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n";

class RegistryExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy set on the machine that runs the tests would otherwise appear in the Internet
    // Settings values.
    for (const char* name : testing::kProxyVariables) env_.Unset(name);
  }

  // A version 5 export in UTF-16LE, as the registry editor saves it.
  void UseExport(const std::string& body) {
    // The counter gives each export a new path (export-1.reg, export-2.reg), so a second call
    // within a test never rewrites a file that was already queried.
    env_.Set("KESTREL_REGISTRY_FILE",
             dir_.Write("export-" + std::to_string(++files_) + ".reg",
                        AsUtf16Le("Windows Registry Editor Version 5.00\r\n\r\n" + body)));
  }

  // The text of a value, or "<status N>" when it cannot be read.
  std::string Read(RegistryRoot root, std::u16string_view key, std::u16string_view name) {
    RegistryValue value;
    const int32_t status = RegistryReadValue(root, key, name, &value);
    if (status != kRegistryOk) return "<status " + std::to_string(status) + ">";
    // The prefix keeps a dword 1 apart from a string "1".
    if (value.kind == RegistryValueKind::kDword) return "dword " + std::to_string(value.dword);
    // Narrows each UTF-16 unit to one char, which is right for ASCII only; expected texts have to
    // stay within it.
    return std::string(value.text.begin(), value.text.end());
  }

  TempDir dir_;
  EnvGuard env_;
  int files_ = 0;
};

// Precedence is decided for each value, not for the key as a whole: user classes first, then
// machine classes, then keys written under HKEY_CLASSES_ROOT. In the "all three" row the default
// value comes from the user, "Content Type" is the machine's text/html and not the written
// text/plain, and "PerceivedType" comes from the written key, the only one that has it.
TEST_F(RegistryExportTest, ClassesRootMergesUserMachineAndWrittenKeys) {
  const std::string user = "[HKEY_CURRENT_USER\\Software\\Classes\\.htm]\r\n@=\"UserHTML\"\r\n\r\n";
  const std::string machine =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.htm]\r\n@=\"htmlfile\"\r\n"
      "\"Content Type\"=\"text/html\"\r\n\r\n";
  const std::string written =
      "[HKEY_CLASSES_ROOT\\.htm]\r\n@=\"WrittenHTML\"\r\n\"PerceivedType\"=\"text\"\r\n"
      "\"Content Type\"=\"text/plain\"\r\n\r\n";
  struct Case {
    const char* label;
    std::string body;
    const char* type;          // default value of HKEY_CLASSES_ROOT\.htm
    const char* content_type;  // its "Content Type"
    const char* perceived;     // its "PerceivedType"
    bool exists = true;        // whether the key opens
  };
  // "<status 2>" marks a value that is missing, which does not mean the key is: in the subkey row
  // all three reads give it although the key opens. Once the user key is deleted, the machine's
  // default shows through again.
  const Case cases[] = {
      {"user classes only", user, "UserHTML", "<status 2>", "<status 2>"},
      {"machine classes only", machine, "htmlfile", "text/html", "<status 2>"},
      {"written as the classes root only", written, "WrittenHTML", "text/plain", "text"},
      {"user over machine, values merged", machine + user, "UserHTML", "text/html", "<status 2>"},
      {"machine over written keys", written + machine, "htmlfile", "text/html", "text"},
      {"all three", written + machine + user, "UserHTML", "text/html", "text"},
      {"short root names and any case", "[HKLM\\software\\CLASSES\\.HTM]\r\n@=\"htmlfile\"\r\n\r\n",
       "htmlfile", "<status 2>", "<status 2>"},
      {"user key deleted again",
       machine + user + "[-HKEY_CURRENT_USER\\Software\\Classes\\.htm]\r\n", "htmlfile",
       "text/html", "<status 2>"},
      {"key only through a subkey",
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.htm\\OpenWithProgids]\r\n"
       "\"htmlfile\"=hex(0):\r\n",
       "<status 2>", "<status 2>", "<status 2>"},
      {"nothing", "", "<status 2>", "<status 2>", "<status 2>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UseExport(c.body);
    EXPECT_EQ(Read(RegistryRoot::kClassesRoot, u".htm", u""), c.type);
    EXPECT_EQ(Read(RegistryRoot::kClassesRoot, u".htm", u"Content Type"), c.content_type);
    EXPECT_EQ(Read(RegistryRoot::kClassesRoot, u".htm", u"PerceivedType"), c.perceived);
    // A key that only a subkey names exists too, as in the registry.
    RegistryKey key;
    EXPECT_EQ(RegistryOpenKey(RegistryRoot::kClassesRoot, u".htm", &key),
              c.exists ? kRegistryOk : kRegistryNotFound);
  }
  // The other roots are not merged.
  UseExport(user);
  // The merge goes one way: a class of the user is visible through HKEY_CLASSES_ROOT but must not
  // appear under the machine's classes.
  EXPECT_EQ(Read(RegistryRoot::kLocalMachine, u"SOFTWARE\\Classes\\.htm", u""), "<status 2>");
  EXPECT_EQ(Read(RegistryRoot::kCurrentUser, u"Software\\Classes\\.htm", u""), "UserHTML");
}

// What the queries look for, at the start and at the end of a full export.
const std::string kBrowserKeys =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.htm]\r\n@=\"htmlfile\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\htmlfile\\shell\\open\\command]\r\n"
    "@=\"\\\"C:\\\\Program Files\\\\Kestrel\\\\browser.exe\\\" -- \\\"%1\\\"\"\r\n\r\n";
const std::string kProxyKeys = std::string(kSettingsKey) +
                               "\"ProxyEnable\"=dword:00000001\r\n"
                               "\"ProxyServer\"=\"proxy.corp:8080\"\r\n"
                               "\"ProxyOverride\"=\"127.0.0.1;<local>\"\r\n\r\n";

TEST_F(RegistryExportTest, FullExportsAbove16MiBAreReadInBothFormats) {
  constexpr std::size_t kSize = std::size_t{24} << 20;  // above the old 16 MiB limit
  for (ExportForm form : {ExportForm::kVersion5Utf16, ExportForm::kRegedit4}) {
    SCOPED_TRACE(form == ExportForm::kRegedit4 ? "REGEDIT4" : "version 5");
    const std::string path = dir_.path() + "/all.reg";
    // The browser keys come before the filler and the proxy keys after it, so the queries below
    // need both ends of the 24 MiB file. The second form overwrites the first at the same path.
    testing::WriteRegistryExport(path, form, kSize, kBrowserKeys, kProxyKeys);
    env_.Set("KESTREL_REGISTRY_FILE", path);
    EXPECT_EQ(Read(RegistryRoot::kClassesRoot, u".htm", u""), "htmlfile");
    EXPECT_EQ(Read(RegistryRoot::kClassesRoot, u"htmlfile\\shell\\open\\command", u""),
              "\"C:\\Program Files\\Kestrel\\browser.exe\" -- \"%1\"");
    EXPECT_EQ(
        Read(RegistryRoot::kCurrentUser,
             u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", u"ProxyServer"),
        "proxy.corp:8080");
    // A key of the filler, with a value wrapped over several lines.
    RegistryKey key;
    ASSERT_EQ(
        RegistryOpenKey(RegistryRoot::kClassesRoot,
                        u"CLSID\\{00000000-4C2E-11D0-A1B2-000000000000}\\InprocServer32", &key),
        kRegistryOk);
    RegistryValue value;
    ASSERT_EQ(RegistryQueryValue(key, u"", &value), kRegistryOk);
    EXPECT_EQ(value.type, kRegExpandSz);
    // The text has 43 characters, so the data is 2 * 43 + 2 = 88 bytes including the terminating
    // zero unit. The same size is expected for REGEDIT4, so ANSI bytes in such a file must be
    // widened to UTF-16 when they are read.
    EXPECT_EQ(value.data.size(),
              2 * std::string("%SystemRoot%\\System32\\kestrel_fixture_0.dll").size() + 2);
  }
}

// Two kinds of query must part ways here. The Internet Settings values are still answered from
// http_proxy, while other keys report why the file could not be used instead of claiming that the
// key does not exist.
TEST_F(RegistryExportTest, UnusableFileKeepsTheEnvironmentProxy) {
  env_.Set("http_proxy", "http://envproxy:3128");
  const std::u16string settings =
      u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  struct Case {
    const char* label;
    std::string path;
    int32_t status;  // of every other key
  };
  // The last row has a valid section in a supported encoding, so the missing header alone makes it
  // corrupt. A folder fails when it is read and gets the I/O status instead.
  const Case cases[] = {
      {"not an export", dir_.Write("text.reg", AsUtf8("just some notes\r\n", false)),
       kRegistryCorrupt},
      {"a folder", dir_.path(), kRegistryIoFailed},
      {"UTF-16 without a header",
       dir_.Write("noheader.reg", AsUtf16Le("[HKEY_CLASSES_ROOT\\.htm]\r\n@=\"x\"\r\n")),
       kRegistryCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    env_.Set("KESTREL_REGISTRY_FILE", c.path);
    // No file supplies this value; it is 1 because a proxy is set in the environment.
    EXPECT_EQ(Read(RegistryRoot::kCurrentUser, settings, u"ProxyEnable"), "dword 1");
    EXPECT_EQ(Read(RegistryRoot::kCurrentUser, settings, u"ProxyServer"), "envproxy:3128");
    EXPECT_EQ(Read(RegistryRoot::kClassesRoot, u".htm", u""),
              "<status " + std::to_string(c.status) + ">");
    RegistryKey key;
    // Even the root itself, which opens for any usable file, must return the file's status.
    EXPECT_EQ(RegistryOpenKey(RegistryRoot::kClassesRoot, u"", &key), c.status);
  }
}

}  // namespace
}  // namespace kestrel
