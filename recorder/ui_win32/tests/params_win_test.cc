// The output folder on Windows: "\" ends it, and a folder holding a drive
// colon is opened as it is, any other below Tapewell's folder.
#include <gtest/gtest.h>

#include <string>

#include "core/params.h"

namespace tapewell {
namespace {

struct FolderCase {
  const char* params;
  const char* folder;
};

TEST(DeriveOutputFolderOnWindows, EndsWithABackslash) {
  const FolderCase cases[] = {
      {"-d C:\\Music ", "C:\\Music\\"},
      {"-d C:\\Music\\ ", "C:\\Music\\"},
      {"-d \"C:\\My Music\" -x ", "C:\\My Music\\"},
      {"-d rel\\out ", "rel\\out\\"},
      {"-d C:\\Music", ""},  // no blank after the value
      {"http://x/ -d D:\\rec ", "D:\\rec\\"},
  };
  for (const FolderCase& c : cases) {
    EXPECT_EQ(DeriveOutputFolder(c.params), c.folder) << "params: \"" << c.params << "\"";
  }
}

TEST(FolderToOpenOnWindows, ADriveColonMakesItAbsolute) {
  EXPECT_EQ(FolderToOpen("C:\\Music\\", "D:\\Tapewell\\"), "C:\\Music\\");
  EXPECT_EQ(FolderToOpen("\\\\server\\share\\", "D:\\Tapewell\\"),
            "D:\\Tapewell\\\\\\server\\share\\");  // no colon: below the program
  EXPECT_EQ(FolderToOpen("rel\\out\\", "D:\\Tapewell\\"), "D:\\Tapewell\\rel\\out\\");
  EXPECT_EQ(FolderToOpen("", "D:\\Tapewell\\"), "D:\\Tapewell\\");
}

}  // namespace
}  // namespace tapewell
