// The Windows file layer: wide paths, sizes, reads, writes, deletes.
#include <windows.h>
// The layer's DeleteFile, not the system's macro.
#undef DeleteFile

#include <gtest/gtest.h>

#include <string>

#include "platform/file/file.h"

namespace kestrel::file {
namespace {

// Exercises the Windows file layer against real files in the user's temporary folder. One test
// takes a file with a non-ASCII name through its life, from writing and partial overwriting to
// reading and deletion; the other checks which paths are refused and where a path ends. The steps
// build on each other, so their order matters.
std::u16string TempPath(const char16_t* name) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  return std::u16string(reinterpret_cast<const char16_t*>(base)) + name;
}

TEST(FileWindows, WriteReadDeleteUnderAWideName) {
  const std::u16string path = TempPath(u"kestrel-file-\u00e9\u20ac.bin");
  ::DeleteFileW(reinterpret_cast<const wchar_t*>(path.c_str()));
  {
    // The inner scope closes this File before the name is opened again.
    File out = OpenForWriting(path.data(), path.size());
    ASSERT_TRUE(out.IsOpen());
    const std::string bytes(100000, 'k');
    EXPECT_TRUE(out.WriteAll(bytes.data(), bytes.size()));
    EXPECT_EQ(out.Size(), 100000);
  }
  {
    // Writing again starts at the beginning and keeps the rest.
    File out = OpenForWriting(path.data(), path.size());
    EXPECT_TRUE(out.WriteAll("ab", 2));
  }
  File in = OpenForReading(path.data(), path.size());
  ASSERT_TRUE(in.IsOpen());
  EXPECT_EQ(in.Size(), 100000);
  // The buffer is twice the file's size, so ReadFully has to stop at the end of the file and
  // report 100000, not 200000.
  std::string back(200000, '\0');
  EXPECT_EQ(in.ReadFully(back.data(), back.size()), 100000);
  EXPECT_EQ(back.substr(0, 3), "abk");
  EXPECT_TRUE(OpenForReading(path.data(), path.size()).IsOpen()) << "others may read too";
  in.Close();
  EXPECT_TRUE(DeleteFile(path.data(), path.size()));
  // The second delete must fail, since the name is already gone.
  EXPECT_FALSE(DeleteFile(path.data(), path.size()));
  EXPECT_FALSE(OpenForReading(path.data(), path.size()).IsOpen());
}

TEST(FileWindows, OnlyDiskFilesAndThePathUpToItsNul) {
  EXPECT_FALSE(OpenForReading(u"NUL", 3).IsOpen()) << "a device is not a file";
  const std::u16string folder = TempPath(u"");
  EXPECT_FALSE(OpenForReading(folder.data(), folder.size()).IsOpen());
  const std::u16string path = TempPath(u"kestrel-nul.txt");
  std::u16string withNul = path + u'\0' + u"ignored";
  // The length passed counts the NUL and the text after it. Deleting by the plain `path` below
  // succeeds only if the file was created under the name before the NUL.
  File out = OpenForWriting(withNul.data(), withNul.size());
  ASSERT_TRUE(out.IsOpen());
  out.Close();
  EXPECT_TRUE(DeleteFile(path.data(), path.size()));
}

}  // namespace
}  // namespace kestrel::file
