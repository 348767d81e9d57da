// FileExists, DirectoryExists and CreateDirectoryPath against a real temporary
// folder of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_tests.h"

namespace kestrel {
namespace {

namespace stdfs = std::filesystem;

// Runs the file-system functions on a folder made afresh for each fixture test and compares their
// 1 or 0 answers with what is on disk. SetUp makes the folder with two files and one subfolder,
// the test body adds to it, and TearDown removes the whole tree. Path turns narrow test paths into
// the WideText the functions take. Tests of relative paths also hold a WorkingFolder, which
// changes the current folder of the whole process until its scope ends.
WideText Path(const std::string& utf8) {
  // Test paths are ASCII apart from the explicit UTF-16 cases below.
  std::u16string units(utf8.begin(), utf8.end());
  return WideText(units.c_str());
}

// Runs the test's relative paths inside a folder, then goes back.
class WorkingFolder {
 public:
  // The old folder is saved in the initializer, before the body changes it; the other way round
  // there would be nothing to go back to.
  explicit WorkingFolder(const std::string& folder) : previous_(stdfs::current_path()) {
    stdfs::current_path(folder);
  }
  ~WorkingFolder() { stdfs::current_path(previous_); }

 private:
  stdfs::path previous_;
};

class FileTestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "kestrel-support-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable buffer and `pattern` then holds
    // the real name. A failed ASSERT here ends SetUp, and GoogleTest skips the test body.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The unnamed stream closes at the end of the statement, so the content is on disk before the
    // test runs.
    std::ofstream(root_ + "/file.txt") << "content";
    std::ofstream(root_ + "/second.dat") << "x";
    stdfs::create_directory(root_ + "/folder");
  }
  void TearDown() override {
    // The overload with an error code does not throw when the removal fails.
    std::error_code ignored;
    stdfs::remove_all(root_, ignored);
  }

  std::string root_;
};

// A pattern is answered by what it matches: "fi*.txt" finds a file and gives 1, while "fold*"
// finds only the folder and gives 0.
TEST_F(FileTestsTest, FileExists) {
  struct Case {
    std::string path;
    int answer;
  } const cases[] = {
      {root_ + "/file.txt", 1},  {root_ + "/folder", 0},
      {root_ + "/missing", 0},   {root_ + "/fi*.txt", 1},
      {root_ + "/f?le.*", 1},    {root_ + "/fold*", 0},
      {root_ + "/*.dat", 1},     {root_ + "/nothing*", 0},
      {root_ + "/missing/*", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(Path(c.path)), c.answer) << c.path;
}

TEST_F(FileTestsTest, FileExistsStopsAtEmbeddedNul) {
  std::u16string units(root_.begin(), root_.end());
  units += u"/file.txt";
  units.push_back(0);
  units += u"garbage";
  // The length passed covers the NUL and the text behind it, so the cut must happen in FileExists
  // and not while the text is built.
  EXPECT_EQ(FileExists(WideText(units.data(), static_cast<int>(units.size()))), 1);
}

TEST_F(FileTestsTest, NonAsciiNamesGoToTheSystemAsUtf8) {
  std::ofstream(root_ + "/caf\xc3\xa9 \xf0\x9f\x98\x80.txt") << "x";
  std::u16string units(root_.begin(), root_.end());
  units += u"/caf\u00e9 \U0001F600.txt";
  EXPECT_EQ(FileExists(WideText(units.c_str())), 1);
  // The '?' has to stand for the whole U+00E9, which is two bytes in the name on disk; matching
  // byte by byte would miss it.
  EXPECT_EQ(
      FileExists(WideText((std::u16string(root_.begin(), root_.end()) + u"/caf?\u0020*").c_str())),
      1);
}

// Blanks around the path and a trailing slash are ignored, and a path of blanks alone counts as
// empty. Here "fold*" gives 1, the reverse of FileExists.
TEST_F(FileTestsTest, DirectoryExists) {
  struct Case {
    std::string path;
    int answer;
  } const cases[] = {
      {root_ + "/folder", 1},
      {root_ + "/folder/", 1},
      {"  " + root_ + "/folder  ", 1},
      {root_ + "/file.txt", 0},
      {root_ + "/missing", 0},
      {"", 0},
      {"   ", 0},
      {"/", 1},
      {" / ", 1},
      {"C:", 0},
      {root_ + "/fold*", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectoryExists(Path(c.path)), c.answer) << c.path;
}

TEST_F(FileTestsTest, DriveTextIsAPlainFolderName) {
  WorkingFolder here(root_);
  EXPECT_EQ(DirectoryExists(Path("C:")), 0);
  stdfs::create_directory(root_ + "/C:");
  EXPECT_EQ(DirectoryExists(Path("C:")), 1);
  EXPECT_EQ(DirectoryExists(Path("C:/")), 1);
}

TEST_F(FileTestsTest, CreateDirectoryPathCreatesMissingParents) {
  std::string deep = root_ + "/one/two/three";
  EXPECT_EQ(CreateDirectoryPath(Path(deep)), 1);
  EXPECT_TRUE(stdfs::is_directory(root_ + "/one"));
  EXPECT_TRUE(stdfs::is_directory(root_ + "/one/two"));
  EXPECT_TRUE(stdfs::is_directory(deep));
  EXPECT_EQ(CreateDirectoryPath(Path(deep)), 1);  // existing: fine
  // The doubled slash does not make an empty component, and the trailing one does not stop "b"
  // from being created.
  EXPECT_EQ(CreateDirectoryPath(Path(root_ + "/a//b/")), 1);
  EXPECT_TRUE(stdfs::is_directory(root_ + "/a/b"));
}

TEST_F(FileTestsTest, CreateDirectoryPathFailures) {
  EXPECT_EQ(CreateDirectoryPath(Path(root_ + "/file.txt/sub")), 0);  // parent is a file
  EXPECT_EQ(CreateDirectoryPath(Path(root_ + "/file.txt")), 0);      // a file, not a folder
  // On Linux no folder can be made below /proc, not even by root, so the failure does not depend
  // on the user.
  EXPECT_EQ(CreateDirectoryPath(Path("/proc/kestrel-no-such/x")), 0);
}

TEST_F(FileTestsTest, CreateDirectoryPathRootAndRelative) {
  EXPECT_EQ(CreateDirectoryPath(Path("/")), 1);
  // An empty path needs nothing created and counts as success, though DirectoryExists answers 0
  // for it.
  EXPECT_EQ(CreateDirectoryPath(Path("")), 1);
  {
    WorkingFolder here(root_);
    // A bare name is answered 1 and not created; below it nothing is made.
    EXPECT_EQ(CreateDirectoryPath(Path("rel")), 1);
    // The first component of a relative path is not created, so "sub" has no parent and the call
    // fails. With "rel3" made beforehand the same kind of path succeeds.
    EXPECT_EQ(CreateDirectoryPath(Path("rel2/sub")), 0);
    stdfs::create_directory("rel3");
    EXPECT_EQ(CreateDirectoryPath(Path("rel3/a/b")), 1);
  }
  EXPECT_FALSE(stdfs::exists(root_ + "/rel"));
  EXPECT_FALSE(stdfs::exists(root_ + "/rel2"));
  EXPECT_TRUE(stdfs::is_directory(root_ + "/rel3/a/b"));
}

TEST(IsNtPlatformTest, AnswersOne) {
  EXPECT_EQ(IsNtPlatform(), 1);
}

}  // namespace
}  // namespace kestrel
