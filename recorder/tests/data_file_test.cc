#include "core/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/recorder_folder.h"

namespace tapewell {
namespace {

std::string Length(int n) {
  const auto u = static_cast<unsigned>(n);
  return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
          static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
}

struct GoodCase {
  std::string bytes;
  std::string params;
};

TEST(ReadDataFile, ReadsTheParametersAndDeletesTheFile) {
  const GoodCase cases[] = {
      {Length(10) + "-d /music ", "-d /music "},
      {Length(3) + "-d xTRAILING", "-d "},  // bytes after the text are ignored
      {Length(0), ""},
      {Length(0) + "junk", ""},
      {Length(-5) + "junk", ""},  // a negative length is an empty text
      {Length(4) + std::string("a\0\xFF"
                               "b",
                               4),
       std::string("a\0\xFF"
                   "b",
                   4)},
  };
  RecorderFolder folder(RecorderFolder::Recorder::kNone);
  for (const GoodCase& c : cases) {
    folder.WriteRawDataFile(c.bytes);
    const DataFileResult r = ReadDataFile(folder.data_file());
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.params, c.params);
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(folder.DataFileExists());
  }
}

TEST(ReadDataFile, BadFileIsLeftInPlaceWithAClearError) {
  const std::string cases[] = {
      "",                          // no length field
      std::string("\x05\x00", 2),  // half a length field
      Length(10) + "short",        // fewer bytes than the length says
      Length(0x7FFFFFFF) + "x",    // a wild length costs nothing
  };
  RecorderFolder folder(RecorderFolder::Recorder::kNone);
  for (const std::string& bytes : cases) {
    folder.WriteRawDataFile(bytes);
    const DataFileResult r = ReadDataFile(folder.data_file());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("data.dat"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("left in place"), std::string::npos) << r.error;
    EXPECT_TRUE(folder.DataFileExists());
  }
}

TEST(ReadDataFile, MissingFileSaysWhatToDo) {
  RecorderFolder folder(RecorderFolder::Recorder::kNone);
  const DataFileResult r = ReadDataFile(folder.data_file());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("Cannot open the reload file"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("No such file"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace tapewell
