// The real registry through the registry layer: a key of the test's own
// below HKEY_CURRENT_USER, written with the registry API, read back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"

namespace kestrel {
namespace {

// Gives each test a key that exists only while it runs. The setters write through the raw API, so
// the registry layer under test takes part only in the reading.
class TestKey : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's keys.
    path_ = L"Software\\KestrelTest\\" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The handle is closed first; the tree is then deleted by path, together with any values the
    // test wrote.
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  void SetString(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    // The size is in bytes and includes the terminating NUL, as the API expects for string types:
    // a text of 3 characters is stored as (3 + 1) * 2 = 8 bytes.
    RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  void SetDword(const wchar_t* name, DWORD value) {
    RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  // wchar_t is 16 bits wide on Windows, so copying unit by unit changes nothing.
  std::u16string Path() const { return std::u16string(path_.begin(), path_.end()); }

  std::wstring path_;
  HKEY key_ = nullptr;
};

TEST_F(TestKey, ValuesReadAsTheirKinds) {
  // A null name writes the key's default value, which the registry layer reads under the empty
  // name.
  SetString(nullptr, L"the default");
  SetString(L"Text", L"caf\u00e9 \u20ac");
  SetDword(L"ProxyEnable", 1);
  SetString(L"Expand", L"%TEMP%", REG_EXPAND_SZ);
  RegistryValue value;
  ASSERT_EQ(RegistryReadValue(RegistryRoot::kCurrentUser, Path(), u"", &value), kRegistryOk);
  EXPECT_EQ(value.kind, RegistryValueKind::kString);
  EXPECT_EQ(value.text, u"the default");
  ASSERT_EQ(RegistryReadValue(RegistryRoot::kCurrentUser, Path(), u"text", &value), kRegistryOk)
      << "names ignore case";
  EXPECT_EQ(value.text, u"caf\u00e9 \u20ac");
  ASSERT_EQ(RegistryReadValue(RegistryRoot::kCurrentUser, Path(), u"ProxyEnable", &value),
            kRegistryOk);
  EXPECT_EQ(value.kind, RegistryValueKind::kDword);
  EXPECT_EQ(value.dword, 1u);
  ASSERT_EQ(RegistryReadValue(RegistryRoot::kCurrentUser, Path(), u"Expand", &value), kRegistryOk);
  // An expandable string is not reported as kString; the caller has to look at `type` to recognise
  // it. Nothing here expects %TEMP% to be expanded.
  EXPECT_EQ(value.kind, RegistryValueKind::kOther);
  EXPECT_EQ(value.type, kRegExpandSz);
  EXPECT_EQ(RegistryReadValue(RegistryRoot::kCurrentUser, Path(), u"Missing", &value),
            kRegistryNotFound);
  // The value missing above comes from a key that opens; here the key itself is absent, and the
  // system's error number has to come through unchanged.
  EXPECT_EQ(RegistryReadValue(RegistryRoot::kCurrentUser, Path() + u"\\Nope", u"", &value),
            ERROR_FILE_NOT_FOUND)
      << "the system's own error number";
}

TEST_F(TestKey, ALongValue) {
  // With its terminator this takes 140002 bytes, more than a 64 KiB buffer holds, so the layer has
  // to cope with data of that size. The length read back must not count the terminator.
  const std::wstring longText(70000, L'x');
  SetString(L"Long", longText);
  RegistryValue value;
  ASSERT_EQ(RegistryReadValue(RegistryRoot::kCurrentUser, Path(), u"Long", &value), kRegistryOk);
  EXPECT_EQ(value.text.size(), longText.size());
}

// HKEY_CLASSES_ROOT shows the machine's classes. (Windows shows the user's
// classes over them too; Wine's HKEY_CLASSES_ROOT does not.)
TEST(RegistryWindows, ClassesRootShowsTheMachinesClasses) {
  // Writes below HKEY_LOCAL_MACHINE, which normally takes administrator rights; without them the
  // creation fails and the test stops there.
  const std::wstring ext = L"Software\\Classes\\.kestrel" + std::to_wstring(GetCurrentProcessId());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ext.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring type = L"KestrelTestType";
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(type.c_str()),
                 static_cast<DWORD>((type.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  RegistryValue value;
  // Keeps what follows the last backslash, such as ".kestrel1234", because HKEY_CLASSES_ROOT shows
  // the entries of Software\Classes directly below itself.
  const std::wstring name = ext.substr(ext.rfind(L'\\') + 1);
  const int32_t status = RegistryReadValue(RegistryRoot::kClassesRoot,
                                           std::u16string(name.begin(), name.end()), u"", &value);
  // Deletes the key before the status is checked: ASSERT_EQ returns on failure and would otherwise
  // leave the class on the machine.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, ext.c_str());
  ASSERT_EQ(status, kRegistryOk);
  EXPECT_EQ(value.text, u"KestrelTestType");
}

}  // namespace
}  // namespace kestrel
