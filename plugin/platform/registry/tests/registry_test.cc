// The file-backed registry: location, loading, open and query.
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "registry_test_env.h"

namespace kestrel {
namespace {

using testing::AsUtf8;
using testing::EnvGuard;
using testing::TempDir;

// Points the registry layer at a file in a folder of the test's own. `env_` is declared after
// `dir_` and so destroyed before it: the environment stops naming the file before the folder is
// removed.
class RegistryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : testing::kProxyVariables) env_.Unset(name);
  }

  // Writes `text` as a version 5 UTF-8 file and makes it the registry file.
  void UseRegistry(const std::string& body) {
    Use(dir_.Write("registry.reg",
                   AsUtf8("Windows Registry Editor Version 5.00\r\n\r\n" + body, false)));
  }
  // Takes any path, so tests can also name a folder or a file that does not exist.
  void Use(const std::string& path) { env_.Set("KESTREL_REGISTRY_FILE", path); }

  TempDir dir_;
  EnvGuard env_;
};

TEST_F(RegistryFileTest, OpenAndQueryValues) {
  UseRegistry(
      "[HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command]\r\n"
      "@=\"\\\"/opt/browser/bin/browser\\\" -- \\\"%1\\\"\"\r\n"
      "\"Number\"=dword:fffffffe\r\n");
  // The key is asked for in a different case from the file's, and so is the value name "number"
  // below; both lookups must ignore case.
  RegistryKey key;
  ASSERT_EQ(RegistryOpenKey(RegistryRoot::kClassesRoot, u"HTMLFILE\\shell\\Open\\command", &key),
            kRegistryOk);
  EXPECT_EQ(key.values.size(), 2u);
  RegistryValue value;
  ASSERT_EQ(RegistryQueryValue(key, u"", &value), kRegistryOk);
  EXPECT_EQ(value.kind, RegistryValueKind::kString);
  EXPECT_EQ(value.text, u"\"/opt/browser/bin/browser\" -- \"%1\"");
  ASSERT_EQ(RegistryQueryValue(key, u"number", &value), kRegistryOk);
  EXPECT_EQ(value.type, kRegDword);
  // The dword is kept unsigned: fffffffe is 4294967294, which reads as -2 once cast to a signed
  // 32-bit number.
  EXPECT_EQ(static_cast<int32_t>(value.dword), -2);
  // `value` still holds the dword from the query before. A failed query has to reset it, so that a
  // caller ignoring the status does not see stale data.
  EXPECT_EQ(RegistryQueryValue(key, u"Missing", &value), kRegistryNotFound);
  EXPECT_EQ(value.type, kRegNone);
}

TEST_F(RegistryFileTest, MissingKeysValuesAndFiles) {
  UseRegistry("[HKEY_CURRENT_USER\\Software\\Vendor\\App]\r\n\"v\"=\"1\"\r\n");
  RegistryValue value;
  struct Case {
    RegistryRoot root;
    std::u16string key;
    std::u16string name;
    int32_t status;
  };
  // Besides plain misses, the rows fix three rules: a trailing backslash on the key is ignored, a
  // path found under one root is not visible under another, and a root outside the enumeration is
  // a bad argument, not a miss.
  const Case cases[] = {
      {RegistryRoot::kCurrentUser, u"Software\\Vendor\\App", u"v", kRegistryOk},
      {RegistryRoot::kCurrentUser, u"Software\\Vendor\\App\\", u"V", kRegistryOk},
      {RegistryRoot::kCurrentUser, u"Software\\Vendor\\App", u"w", kRegistryNotFound},
      {RegistryRoot::kCurrentUser, u"Software\\Vendor", u"v", kRegistryNotFound},
      {RegistryRoot::kCurrentUser, u"Software\\Other", u"v", kRegistryNotFound},
      {RegistryRoot::kClassesRoot, u"Software\\Vendor\\App", u"v", kRegistryNotFound},
      {static_cast<RegistryRoot>(99), u"Software\\Vendor\\App", u"v", kRegistryBadArgument},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegistryReadValue(c.root, c.key, c.name, &value), c.status)
        << std::string(c.key.begin(), c.key.end());
  }
  RegistryKey key;
  // The file names only Software\Vendor\App, yet its parent opens as a key without values. That is
  // why reading "v" from the parent above is a missing value although the key exists.
  EXPECT_EQ(RegistryOpenKey(RegistryRoot::kCurrentUser, u"Software\\Vendor", &key), kRegistryOk);
  EXPECT_TRUE(key.values.empty());

  // A file that does not exist acts as an empty registry: the root, asked for with an empty path,
  // still opens, and anything below it is not found.
  Use(dir_.path() + "/does/not/exist.reg");
  EXPECT_EQ(RegistryOpenKey(RegistryRoot::kCurrentUser, u"", &key), kRegistryOk);
  EXPECT_EQ(RegistryOpenKey(RegistryRoot::kClassesRoot, u".htm", &key), kRegistryNotFound);
}

TEST_F(RegistryFileTest, UnreadableAndMalformedFilesReportTheirStatus) {
  RegistryKey key;
  // Unlike a missing file, one that exists but cannot be read fails even for the root.
  Use(dir_.path());  // a folder
  EXPECT_EQ(RegistryOpenKey(RegistryRoot::kCurrentUser, u"", &key), kRegistryIoFailed);

  // The key and value are well formed; the missing header line alone makes the file corrupt.
  Use(dir_.Write("bad.reg", AsUtf8("[HKCU\\T]\r\n\"a\"=\"b\"\r\n", false)));
  EXPECT_EQ(RegistryOpenKey(RegistryRoot::kCurrentUser, u"T", &key), kRegistryCorrupt);

  // Size is no reason to refuse a file: a long line of NULs is merely no key.
  const std::string big = dir_.Write("big.reg", AsUtf8("REGEDIT4\r\n", false));
  // Growing a file with truncate fills it with zero bytes, so the header is followed by almost 17
  // MiB of NULs without the test having to write them.
  ASSERT_EQ(::truncate(big.c_str(), off_t{17} << 20), 0);
  Use(big);
  EXPECT_EQ(RegistryOpenKey(RegistryRoot::kCurrentUser, u"", &key), kRegistryOk);

  // Zero bytes are accepted without a header, in contrast to the headerless text above.
  const std::string empty = dir_.Write("empty.reg", {});
  Use(empty);
  EXPECT_EQ(RegistryOpenKey(RegistryRoot::kCurrentUser, u"", &key), kRegistryOk);
}

TEST_F(RegistryFileTest, FileIsReadAfreshAtEveryQuery) {
  UseRegistry("[HKCU\\T]\r\n\"v\"=\"old\"\r\n");
  RegistryValue value;
  ASSERT_EQ(RegistryReadValue(RegistryRoot::kCurrentUser, u"T", u"v", &value), kRegistryOk);
  EXPECT_EQ(value.text, u"old");
  // Writes to the same path as before, so a result cached by file name would still give "old".
  UseRegistry("[HKCU\\T]\r\n\"v\"=\"new\"\r\n");
  ASSERT_EQ(RegistryReadValue(RegistryRoot::kCurrentUser, u"T", u"v", &value), kRegistryOk);
  EXPECT_EQ(value.text, u"new");
}

TEST_F(RegistryFileTest, LocationComesFromTheEnvironment) {
  struct Case {
    const char* explicit_file;
    const char* config_home;
    const char* home;
    std::string expected;
  };
  // The rows run in order of precedence. An empty variable counts as unset, a relative
  // XDG_CONFIG_HOME is passed over in favour of HOME, and with nothing set the path is empty.
  const Case cases[] = {
      {"/x/mine.reg", "/cfg", "/home/u", "/x/mine.reg"},
      {"", "/cfg", "/home/u", "/cfg/kestrel/registry.reg"},
      {nullptr, "/cfg", "/home/u", "/cfg/kestrel/registry.reg"},
      {nullptr, "relative/cfg", "/home/u", "/home/u/.config/kestrel/registry.reg"},
      {nullptr, "", "/home/u", "/home/u/.config/kestrel/registry.reg"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/kestrel/registry.reg"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    // A guard for each row, so that one row's variables are restored before the next row is
    // applied.
    EnvGuard env;
    auto apply = [&env](const char* name, const char* value) {
      // A null pointer removes the variable while "" sets it to an empty value; the table needs
      // both cases.
      if (value == nullptr) {
        env.Unset(name);
      } else {
        env.Set(name, value);
      }
    };
    apply("KESTREL_REGISTRY_FILE", c.explicit_file);
    apply("XDG_CONFIG_HOME", c.config_home);
    apply("HOME", c.home);
    EXPECT_EQ(RegistryFilePath(), c.expected);
  }
}

TEST_F(RegistryFileTest, DefaultLocationIsRead) {
  // The explicit file would take precedence over the folder under test. The fixture's guard
  // restores both variables.
  env_.Unset("KESTREL_REGISTRY_FILE");
  env_.Set("XDG_CONFIG_HOME", dir_.path());
  dir_.Write("kestrel/registry.reg",
             AsUtf8("REGEDIT4\r\n[HKCR\\.htm]\r\n@=\"htmlfile\"\r\n", false));
  RegistryValue value;
  ASSERT_EQ(RegistryReadValue(RegistryRoot::kClassesRoot, u".htm", u"", &value), kRegistryOk);
  EXPECT_EQ(value.text, u"htmlfile");
}

}  // namespace
}  // namespace kestrel
