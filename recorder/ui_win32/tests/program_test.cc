// Tapewell.exe itself, started as a program beside the stand-in recorder:
// its own command line, the reload from its working folder by message 1125
// from this (another) program, closing, and no recorder left behind when
// Tapewell is killed.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/wide_text_win.h"
#include "win_test_support.h"

namespace tapewell {
namespace {

// A running Tapewell.exe copied into `folder` and started in `working_dir`
// (by default that folder too); killed at the end if still there.
class Program {
 public:
  Program(const TestFolder& folder, const std::wstring& params,
          const TestFolder* working_dir = nullptr) {
    const std::string exe = folder.path() + "Tapewell.exe";
    if (!CopyFileW(Utf8ToWide(TapewellPath()).c_str(), Utf8ToWide(exe).c_str(), FALSE)) {
      return;
    }
    std::wstring line = L"\"" + Utf8ToWide(exe) + L"\" " + params;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ =
        CreateProcessW(Utf8ToWide(exe).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       Utf8ToWide((working_dir ? *working_dir : folder).path()).c_str(), &startup,
                       &info_) != 0;
  }
  ~Program() {
    if (!started_) return;
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 5000);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  bool started() const { return started_; }
  bool Ended(int wait_ms) const {
    return WaitForSingleObject(info_.hProcess, wait_ms) == WAIT_OBJECT_0;
  }
  void Kill() const { TerminateProcess(info_.hProcess, 9); }
  // Its window, found the way another program would: by class and caption.
  HWND Window() const {
    HWND found = nullptr;
    PumpUntil([&] {
      found = FindWindowW(L"TForm1", L"Record");
      DWORD owner = 0;
      if (found != nullptr) GetWindowThreadProcessId(found, &owner);
      return found != nullptr && owner == info_.dwProcessId;
    });
    return found;
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION info_{};
};

TEST(TapewellProgram, ReloadsFromItsWorkingFolderAndLeavesNoRecorderWhenKilled) {
  TestFolder folder;
  Program tapewell(folder, L"-name First -d out");
  ASSERT_TRUE(tapewell.started());
  ASSERT_TRUE(PumpUntil([&] { return folder.Runs().size() == 1; }));
  const std::vector<LoggedRun> first = folder.Runs();
  EXPECT_EQ(first[0].command_line, " -name First -d out ");
  EXPECT_EQ(first[0].cwd + "\\", folder.path());

  HWND window = tapewell.Window();
  ASSERT_NE(window, nullptr);
  folder.WriteDataFile("-name Second ");  // "data.dat" in Tapewell's working folder
  ASSERT_TRUE(PostMessageW(window, WM_USER + 101, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return folder.Runs().size() == 2; }));
  EXPECT_FALSE(folder.DataFileExists());
  EXPECT_TRUE(ProcessGone(first[0].pid, 10000));
  const LoggedRun second = folder.Runs().at(1);
  EXPECT_EQ(second.command_line, " -name Second ");

  // Killed without a chance to stop its recorder: the job ends it.
  tapewell.Kill();
  ASSERT_TRUE(tapewell.Ended(10000));
  EXPECT_TRUE(ProcessGone(second.pid, 10000)) << "no orphan recorder";
}

TEST(TapewellProgram, RecorderRunsInTheProgramFolderAndDataFileComesFromTheWorkingFolder) {
  TestFolder program;
  TestFolder elsewhere(TestFolder::Recorder::kNone);
  // The program's own command line: quotes around a parameter are not kept.
  Program tapewell(program, L"-name Work -d \"C:\\My Music\"", &elsewhere);
  ASSERT_TRUE(tapewell.started());
  ASSERT_TRUE(PumpUntil([&] { return program.Runs().size() == 1; }));
  const LoggedRun first = program.Runs().at(0);
  EXPECT_EQ(first.cwd + "\\", program.path()) << "in Tapewell's folder, not its working folder";
  EXPECT_EQ(first.command_line, " -name Work -d C:\\My Music ");
  EXPECT_EQ(first.args, (std::vector<std::string>{"-name", "Work", "-d", "C:\\My", "Music"}));

  HWND window = tapewell.Window();
  ASSERT_NE(window, nullptr);
  // A data.dat beside the program is not the one asked for: only the one in
  // the working folder is read (and deleted).
  program.WriteDataFile("-name Wrong ");
  elsewhere.WriteDataFile("-name Right ");
  ASSERT_TRUE(PostFromOtherProgram(window, 1125));
  ASSERT_TRUE(PumpUntil([&] { return program.Runs().size() == 2; }));
  EXPECT_EQ(program.Runs().at(1).command_line, " -name Right ");
  EXPECT_FALSE(elsewhere.DataFileExists());
  EXPECT_TRUE(program.DataFileExists());
  EXPECT_TRUE(ProcessGone(first.pid, 10000));
}

TEST(TapewellProgram, ItsOwnParametersReachTheRecorderInTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "needs the ANSI code page 1252, have " << GetACP();
  TestFolder folder;
  Program tapewell(folder, L"-name Caf\u00E9");
  ASSERT_TRUE(tapewell.started());
  ASSERT_TRUE(PumpUntil([&] { return folder.Runs().size() == 1; }));
  const LoggedRun run = folder.Runs().at(0);
  EXPECT_EQ(run.command_line, " -name Caf\xC3\xA9 ");  // the wide command line, logged as UTF-8
  EXPECT_EQ(run.args, (std::vector<std::string>{"-name", "Caf\xE9"}));  // a narrow main's bytes
}

TEST(TapewellProgram, ClosingTheWindowStopsTheRecorderAndEnds) {
  TestFolder folder;
  Program tapewell(folder, L"-name Closing");
  ASSERT_TRUE(tapewell.started());
  ASSERT_TRUE(PumpUntil([&] { return folder.Runs().size() == 1; }));
  HWND window = tapewell.Window();
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(tapewell.Ended(10000));
  EXPECT_TRUE(ProcessGone(folder.Runs().at(0).pid, 10000));
}

}  // namespace
}  // namespace tapewell
