// The default browser (also the default user agent) from registry exports as
// the registry editor writes them, with a real PE program.
#include "system/default_browser.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "registry_test_env.h"

namespace kestrel {
namespace {

using testing::AsUtf16Le;
using testing::EnvGuard;
using testing::TempDir;

constexpr char kAnswer[] = "Kestrel Fixture Tool 0006.0000.12345.2180";

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class DefaultBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : testing::kProxyVariables) env_.Unset(name);
    browser_ = dir_.Write("Program Files/Kestrel/browser.exe",
                          FileBytes(std::string(KESTREL_PE_FIXTURES) + "/tiny_version.exe"));
  }

  // A version 5 export in UTF-16LE, as the registry editor saves it.
  void UseExport(const std::string& body) {
    env_.Set("KESTREL_REGISTRY_FILE",
             dir_.Write("export-" + std::to_string(++files_) + ".reg",
                        AsUtf16Le("Windows Registry Editor Version 5.00\r\n\r\n" + body)));
  }

  // The .htm association and the open command of its type below `classes`.
  static std::string Classes(const std::string& classes, const std::string& type,
                             const std::string& command) {
    return "[" + classes + "\\.htm]\r\n@=" + testing::RegQuoted(type) + "\r\n\r\n[" + classes +
           "\\" + type + "\\shell\\open\\command]\r\n@=" + testing::RegQuoted(command) + "\r\n\r\n";
  }

  TempDir dir_;
  EnvGuard env_;
  std::string browser_;
  int files_ = 0;
};

TEST_F(DefaultBrowserTest, EveryKindOfClassesExportNamesTheBrowser) {
  const std::string user = "HKEY_CURRENT_USER\\Software\\Classes";
  const std::string machine = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes";
  const std::string command = "\"" + browser_ + "\" -osint -url \"%1\"";
  struct Case {
    const char* label;
    std::string body;
    const char* answer;
  };
  const Case cases[] = {
      {"user classes", Classes(user, "KestrelHTML", command), kAnswer},
      {"machine classes", Classes(machine, "htmlfile", command), kAnswer},
      {"classes root as written", Classes("HKEY_CLASSES_ROOT", "htmlfile", command), kAnswer},
      // The user's association points at a type that only the machine has.
      {"type of the user, command of the machine",
       "[" + user + "\\.htm]\r\n@=\"htmlfile\"\r\n\r\n" + Classes(machine, "htmlfile", command),
       kAnswer},
      // The user's choice wins over the machine's, whose program is missing.
      {"user over machine",
       Classes(machine, "htmlfile", dir_.path() + "/missing.exe %1") +
           Classes(user, "KestrelHTML", command),
       kAnswer},
      {"machine over a stale classes root",
       Classes("HKEY_CLASSES_ROOT", "htmlfile", dir_.path() + "/missing.exe") +
           Classes(machine, "htmlfile", command),
       kAnswer},
      {"no association", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UseExport(c.body);
    EXPECT_EQ(testing::NarrowAscii(DefaultBrowserDescription().View()), c.answer);
  }
}

// Each dropped character costs one file test, so a long command line used to
// cost time quadratic in its length; candidates beyond the path limit are now
// skipped, and the answer stays the same.
TEST_F(DefaultBrowserTest, LongCommandLinesAreAnsweredAtOnce) {
  const std::string options(1'000'000, 'x');
  // A program whose path is exactly at the system's limit.
  constexpr std::size_t kLimit = PATH_MAX - 1;
  std::string deep = dir_.path();
  while (deep.size() + 201 < kLimit - 12) deep += "/" + std::string(200, 'd');
  deep += "/" + std::string(kLimit - deep.size() - 1, 'p');
  ASSERT_EQ(deep.size(), kLimit);
  const std::string at_limit = dir_.Write(deep.substr(dir_.path().size() + 1), FileBytes(browser_));
  struct Case {
    const char* label;
    std::string command;
    const char* answer;
  };
  const Case cases[] = {
      {"quoted program, long options", "\"" + browser_ + "\" " + options, kAnswer},
      {"unquoted program, long options", browser_ + " --" + options + " %1", kAnswer},
      {"no program", dir_.path() + "/missing " + options, ""},
      {"program at the path limit", at_limit + " " + options, kAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UseExport(Classes("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", "htmlfile", c.command));
    EXPECT_EQ(testing::NarrowAscii(DefaultBrowserDescription().View()), c.answer);
  }
}

}  // namespace
}  // namespace kestrel
