// Where Tapewell looks for its recorder, on a throw-away installation tree.
#include "platform/recorder_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace tapewell {
namespace {

// Relative to the program's folder: from bin() it leads to the path that installed() gives.
constexpr char kInstalled[] = "../lib/tapewell/record";

class RecorderPathTest : public ::testing::Test {
 protected:
  enum class Kind { kNone, kProgram, kPlainFile, kFolder };

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tapewell-path-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Expected paths are compared as text, so links in the temporary folder's own path are
    // resolved first.
    prefix_ = fs::canonical(pattern).string();
    fs::create_directories(prefix_ + "/bin");
    fs::create_directories(prefix_ + "/lib/tapewell");
  }
  void TearDown() override { fs::remove_all(prefix_); }

  // Creates just the last path component, so the parent folder must exist and `path` must be free.
  // kNone leaves the place empty.
  void Put(const std::string& path, Kind kind) {
    if (kind == Kind::kNone) return;
    if (kind == Kind::kFolder) {
      fs::create_directory(path);
      return;
    }
    std::ofstream(path) << "#!/bin/sh\n";
    // The given permissions replace the old ones, so a plain file ends up with no execute bit at
    // all.
    fs::permissions(path, kind == Kind::kProgram ? fs::perms::owner_all : fs::perms::owner_read);
  }

  std::string bin() const { return prefix_ + "/bin/"; }
  std::string own() const { return prefix_ + "/bin/record"; }
  std::string installed() const { return prefix_ + "/lib/tapewell/record"; }

  std::string prefix_;
};

// Each row puts one kind of entry at both places and checks which one the lookup picks. With a
// plain file in the own folder and a program at the installed place, the second is found; with
// nothing usable at either, `path` still names the own folder. `searched` lists both places in
// order, even when the first one matched.
TEST_F(RecorderPathTest, OwnFolderFirstThenTheInstalledPlace) {
  struct Case {
    Kind own, installed;
    bool found;
    bool at_own;  // else at the installed place
  };
  const Case cases[] = {
      {Kind::kProgram, Kind::kProgram, true, true},
      {Kind::kProgram, Kind::kNone, true, true},
      {Kind::kNone, Kind::kProgram, true, false},
      {Kind::kPlainFile, Kind::kProgram, true, false},  // not executable: skipped
      {Kind::kFolder, Kind::kProgram, true, false},     // a folder is no program
      {Kind::kNone, Kind::kNone, false, true},          // the start then fails at the first place
      {Kind::kPlainFile, Kind::kPlainFile, false, true},
  };
  for (const Case& c : cases) {
    // Leftovers would break the next row: the read-only file of the fourth row would make
    // create_directory throw in the fifth.
    fs::remove_all(own());
    fs::remove_all(installed());
    Put(own(), c.own);
    Put(installed(), c.installed);
    const RecorderLookup lookup = FindRecorder(bin(), kInstalled);
    SCOPED_TRACE(::testing::Message()
                 << "own " << int(c.own) << ", installed " << int(c.installed));
    EXPECT_EQ(lookup.found, c.found);
    EXPECT_EQ(lookup.path, c.at_own ? own() : installed());
    // The installed place is shown without "..", as a user would look for it.
    EXPECT_EQ(lookup.searched, (std::vector<std::string>{own(), installed()}));
  }
}

TEST_F(RecorderPathTest, WithoutAnInstalledPlaceOnlyTheOwnFolderCounts) {
  // A program is there to be found, so a lookup that still tried this place would succeed and fail
  // the test.
  Put(installed(), Kind::kProgram);
  const RecorderLookup lookup = FindRecorder(bin(), "");
  EXPECT_FALSE(lookup.found);
  EXPECT_EQ(lookup.path, own());
  EXPECT_EQ(lookup.searched, (std::vector<std::string>{own()}));
}

// Nothing is put at either place. The whole sentence is compared, so a change of its wording or of
// the order of the places has to be made here too.
TEST_F(RecorderPathTest, TheMissingTextNamesEveryPlace) {
  const RecorderLookup lookup = FindRecorder(bin(), kInstalled);
  ASSERT_FALSE(lookup.found);
  EXPECT_EQ(RecorderMissingText(lookup),
            "Tapewell looked for the recorder at " + own() + " and at " + installed() +
                "; none is an executable file. Put the recorder there or install the tapewell "
                "package.");
}

}  // namespace
}  // namespace tapewell
