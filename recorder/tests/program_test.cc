// The Tapewell program itself, started as a child process of the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/child_process.h"
#include "tests/recorder_folder.h"

namespace tapewell {
namespace {

namespace fs = std::filesystem;

// A copy of Tapewell in a test folder beside the stand-in recorder.
std::unique_ptr<ChildProcess> StartTapewell(const RecorderFolder& folder,
                                            const std::vector<std::string>& args) {
  const std::string program = folder.path() + "Tapewell";
  fs::copy_file(TAPEWELL_PROGRAM, program, fs::copy_options::overwrite_existing);
  int error = 0;
  std::unique_ptr<ChildProcess> tapewell =
      ChildProcess::Start({program, args, folder.path(), {}}, &error);
  EXPECT_TRUE(tapewell) << "cannot start " << program << ": " << error;
  return tapewell;
}

TEST(Program, TheRecorderDiesWithAKilledTapewell) {
  RecorderFolder folder;
  std::unique_ptr<ChildProcess> tapewell = StartTapewell(folder, {"-quiet"});
  ASSERT_TRUE(tapewell);
  ASSERT_TRUE(WaitUntil([&] { return folder.Runs().size() == 1; }, 15000));
  const int recorder = folder.Runs()[0].pid;
  tapewell->Kill();  // kill -9: no chance to stop the recorder itself
  tapewell->WaitEnded();
  EXPECT_TRUE(WaitProcessEnded(recorder, 3000)) << "the recorder outlived Tapewell";
}

}  // namespace
}  // namespace tapewell
