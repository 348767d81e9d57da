#include "core/params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapewell {
namespace {

TEST(JoinRecorderParams, EachParameterIsFollowedByOneBlank) {
  EXPECT_EQ(JoinRecorderParams({"-d", "/music/rock"}), "-d /music/rock ");
  EXPECT_EQ(JoinRecorderParams({"-d", "/my music", "http://x/"}), "-d /my music http://x/ ");
  EXPECT_EQ(JoinRecorderParams({}), "");
}

struct FolderCase {
  const char* params;
  const char* folder;
};

const FolderCase kFolderCases[] = {
    {"-d /music/rock ", "/music/rock/"},
    {"-d /music/rock/ ", "/music/rock/"},
    {"-d \"/my music\" -x ", "/my music/"},
    {"-d \"/my music", ""},              // no closing quote
    {"-d /music", ""},                   // no blank after the value
    {"-d", ""},                          // value beyond the end
    {"-d  /music ", ""},                 // the value starts on the second blank
    {"-d=rel/dir -x", "rel/dir/"},       // any separator byte is skipped
    {"-x -d out -d other ", "out/"},     // the first occurrence counts
    {"--dir /a /b ", "r/"},              // "-d" inside another word
    {"-url http://x-dzzz/a ", "zz/a/"},  // likewise
    {"-D /music ", ""},                  // case-sensitive
    {"", ""},
};

TEST(DeriveOutputFolder, Table) {
  for (const FolderCase& c : kFolderCases) {
    EXPECT_EQ(DeriveOutputFolder(c.params), c.folder) << "params: \"" << c.params << "\"";
  }
}

TEST(FolderToOpen, AbsoluteFolderAsItIsOtherwiseBelowTheProgram) {
  EXPECT_EQ(FolderToOpen("/music/rock/", "/opt/tapewell/"), "/music/rock/");
  EXPECT_EQ(FolderToOpen("rel/dir/", "/opt/tapewell/"), "/opt/tapewell/rel/dir/");
  EXPECT_EQ(FolderToOpen("", "/opt/tapewell/"), "/opt/tapewell/");
}

}  // namespace
}  // namespace tapewell
