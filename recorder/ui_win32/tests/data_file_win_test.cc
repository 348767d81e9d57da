// data.dat on Windows: read and deleted, or left in place with a clear error.
#include <gtest/gtest.h>

#include <string>

#include "core/data_file.h"
#include "win_test_support.h"

namespace tapewell {
namespace {

// Four bytes, lowest first: 13 gives 0D 00 00 00. The shifts work on an unsigned copy.
std::string Length(int n) {
  const auto u = static_cast<unsigned>(n);
  return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
          static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
}

TEST(ReadDataFileOnWindows, ReadsTheParametersAndDeletesTheFile) {
  TestFolder folder(TestFolder::Recorder::kNone);
  // The 13 counts "-d C:\Music x" exactly, so JUNK lies past the announced length and must not
  // appear in the parameters.
  folder.WriteRawDataFile(Length(13) + "-d C:\\Music xJUNK");
  const DataFileResult r = ReadDataFile(folder.data_file());
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.params, "-d C:\\Music x");
  EXPECT_EQ(r.error, "");
  EXPECT_FALSE(folder.DataFileExists());
}

TEST(ReadDataFileOnWindows, MissingOrShortFileIsLeftAndReported) {
  TestFolder folder(TestFolder::Recorder::kNone);
  // No file has been written yet, so this is the missing-file case.
  DataFileResult r = ReadDataFile(folder.data_file());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("data.dat"), std::string::npos) << r.error;

  // First a file too short for its four length bytes, then one that announces 10 bytes but holds
  // 5. The explicit size 2 keeps the zero byte in the string.
  for (const std::string& bytes : {std::string("\x05\x00", 2), Length(10) + "short"}) {
    folder.WriteRawDataFile(bytes);
    r = ReadDataFile(folder.data_file());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(folder.DataFileExists()) << "left in place";
  }
}

}  // namespace
}  // namespace tapewell
