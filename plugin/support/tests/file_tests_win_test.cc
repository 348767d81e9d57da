// The file-system tests on Windows: drive letters, backslashes, wildcards.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/fs.h"
#include "support/file_tests.h"

namespace kestrel {
namespace {

// A fresh folder below the temporary folder, removed with its content.
class TempFolder {
 public:
  // GetTempPathW ends its result with a backslash, so the name is joined without one. The process
  // id keeps test programs running at the same time apart, and the tick count separates folders
  // made one after another.
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + L"kestrel-fs-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    // SHFileOperationW reads a list of names that ends with two NULs. One is added here and
    // c_str() supplies the other; without it the call would read on past the name.
    std::wstring from = path_ + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
  }
  // The cast works because wchar_t has 16 bits on Windows. Without an argument the folder itself
  // is meant, with no trailing backslash.
  WideText Text(const std::wstring& below = L"") const {
    const std::wstring full = below.empty() ? path_ : path_ + L"\\" + below;
    return WideText(reinterpret_cast<const char16_t*>(full.c_str()));
  }
  std::wstring Path(const std::wstring& below) const { return path_ + L"\\" + below; }

 private:
  std::wstring path_;
};

// A failed ASSERT leaves only this function, and the calling test goes on. The file is opened
// without sharing, so the handle must be closed before others can open it.
void Touch(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST(FileTestsWindows, FilesAndFolders) {
  TempFolder temp;
  Touch(temp.Path(L"file.txt"));
  EXPECT_EQ(FileExists(temp.Text(L"file.txt")), 1);
  EXPECT_EQ(FileExists(temp.Text()), 0) << "a folder is not a file";
  EXPECT_EQ(FileExists(temp.Text(L"missing.txt")), 0);
  EXPECT_EQ(FileExists(temp.Text(L"*.txt")), 1) << "a pattern answers for its first match";
  EXPECT_EQ(FileExists(temp.Text(L"*.none")), 0);
  EXPECT_EQ(DirectoryExists(temp.Text()), 1);
  EXPECT_EQ(DirectoryExists(temp.Text() + u"\\"), 1) << "one trailing backslash is dropped";
  EXPECT_EQ(DirectoryExists(temp.Text(L"file.txt")), 0);
  EXPECT_EQ(DirectoryExists(WideText(u"   ")), 0);
  EXPECT_EQ(DirectoryExists(WideText(u"")), 0);
}

TEST(FileTestsWindows, DrivesComeFromTheLogicalDriveMask) {
  const std::uint32_t mask = fs::LogicalDriveMask();
  // Bit 0 stands for A:, so bit 2 is C:.
  ASSERT_NE(mask & (1u << 2), 0u) << "drive C: is present";
  EXPECT_EQ(DirectoryExists(WideText(u"C:")), 1);
  EXPECT_EQ(DirectoryExists(WideText(u"c:\\")), 1);
  // A letter that is not mapped.
  char16_t absent = 0;
  // Takes the first letter from Q to Y whose bit is clear; Q is bit 16. If the whole range is
  // mapped, `absent` stays 0 and the ASSERT below stops the test.
  for (char16_t letter = u'Q'; letter <= u'Y' && absent == 0; ++letter) {
    if ((mask & (1u << (letter - u'A'))) == 0) absent = letter;
  }
  ASSERT_NE(absent, 0);
  const char16_t drive[] = {absent, u':', 0};
  EXPECT_EQ(DirectoryExists(WideText(drive)), 0);
  const char16_t deep[] = {absent, u':', u'\\', u'a', u'\\', u'b', 0};
  EXPECT_EQ(CreateDirectoryPath(WideText(deep)), 0) << "a folder on an absent drive";
}

TEST(FileTestsWindows, CreateDirectoryPathMakesTheParentsFirst) {
  TempFolder temp;
  EXPECT_EQ(CreateDirectoryPath(temp.Text(L"one\\two\\three")), 1);
  EXPECT_EQ(DirectoryExists(temp.Text(L"one")), 1);
  EXPECT_EQ(DirectoryExists(temp.Text(L"one\\two")), 1);
  EXPECT_EQ(DirectoryExists(temp.Text(L"one\\two\\three")), 1);
  EXPECT_EQ(CreateDirectoryPath(temp.Text(L"one\\two\\three\\")), 1) << "exists already";
  // Paths that need nothing: no backslash, a drive root, "\\".
  EXPECT_EQ(CreateDirectoryPath(WideText(u"relative")), 1);
  EXPECT_EQ(DirectoryExists(WideText(u"relative")), 0) << "a bare name is not created";
  EXPECT_EQ(CreateDirectoryPath(WideText(u"C:\\")), 1);
  EXPECT_EQ(CreateDirectoryPath(WideText(u"\\\\")), 1);
  // A file in the way of a folder.
  Touch(temp.Path(L"blocker"));
  EXPECT_EQ(CreateDirectoryPath(temp.Text(L"blocker\\below")), 0);
}

TEST(FileTestsWindows, WidePathsReachTheSystemUnchanged) {
  TempFolder temp;
  // Windows-1252 has no bytes for U+4E2D and U+6587, so a detour through narrow text would change
  // the name.
  const std::wstring name = L"caf\u00e9 \u20ac \u4e2d\u6587";
  EXPECT_EQ(CreateDirectoryPath(temp.Text(name + L"\\sub")), 1);
  // Asks the system directly, because DirectoryExists could repeat the same conversion error and
  // hide it.
  EXPECT_NE(GetFileAttributesW(temp.Path(name + L"\\sub").c_str()), INVALID_FILE_ATTRIBUTES);
  // The 7 is the length in units of the path.
  EXPECT_EQ(fs::FromSystemPath(fs::ToSystemPath(u"C:\\caf\u00e9", 7)), u"C:\\caf\u00e9");
  EXPECT_EQ(IsNtPlatform(), 1);
}

}  // namespace
}  // namespace kestrel
