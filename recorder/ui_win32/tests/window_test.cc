// Form1 as a native window against the stand-in recorder: real child
// processes, the reader thread, the message loop, message 1125 from another
// program and the window's message boxes.
#include <gtest/gtest.h>
#include <windows.h>
//
#include <commctrl.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/wide_text_win.h"
#include "ui_win32/Unit1.h"
#include "win_test_support.h"

namespace tapewell {
namespace {

using Args = std::vector<std::string>;

// Most tests keep the window unmapped: without a window manager, Wine waits
// two seconds for each mapped window to be withdrawn when it goes. FormShow
// runs all the same.
constexpr int kUnmapped = SW_HIDE;

std::string Text(HWND window) {
  wchar_t buffer[1024] = L"";
  GetWindowTextW(window, buffer, 1024);
  return WideToUtf8(buffer);
}

class Form1Test : public ::testing::Test {
 protected:
  void Make(Args args, TestFolder::Recorder recorder = TestFolder::Recorder::kStandIn) {
    folder = std::make_unique<TestFolder>(recorder);
    Form1Setup setup;
    setup.program_folder = folder->path();
    setup.args = std::move(args);
    setup.data_file = folder->data_file();
    setup.open_folder = [this](const std::string& target) { opened.push_back(target); };
    setup.quit_on_close = false;
    form = std::make_unique<TForm1>(std::move(setup));
    ASSERT_NE(form->hwnd(), nullptr);
  }

  std::string Caption() const { return Text(form->Control(kButton1)); }
  std::string Field(ControlId id) const { return Text(form->Control(id)); }
  int Rows() const {
    return static_cast<int>(SendMessageW(form->Control(kListView1), LVM_GETITEMCOUNT, 0, 0));
  }
  std::string Cell(int row, int column) const {
    wchar_t buffer[512] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendMessageW(form->Control(kListView1), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    return WideToUtf8(buffer);
  }
  void Click(ControlId id) { SendMessageW(form->Control(id), BM_CLICK, 0, 0); }
  bool WaitForStream(const std::string& name) {
    return PumpUntil([&] { return Field(kEdit2) == name; });
  }

  std::unique_ptr<TestFolder> folder;
  std::vector<std::string> opened;
  std::unique_ptr<TForm1> form;  // last: goes first

  void TearDown() override {
    form.reset();
    folder.reset();
  }
};

TEST_F(Form1Test, StartShowsOutputStopTerminatesAndRowsStay) {
  Make({"-d", "C:\\Music Box", "-name", "First", "-tracks", "4"});
  form->Show(SW_SHOWNOACTIVATE);
  EXPECT_EQ(Caption(), "Stop");
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 4; }));
  EXPECT_EQ(Field(kEdit2), "First");
  EXPECT_EQ(Field(kEdit3), "Stand-in Server");
  EXPECT_EQ(Field(kEdit4), "128");
  EXPECT_EQ(Field(kEdit5), "16000");
  EXPECT_EQ(Cell(0, 0), "saving");
  EXPECT_EQ(Cell(0, 1), "Track 1");
  EXPECT_EQ(Cell(3, 1), "Track 4");
  EXPECT_EQ(Cell(3, 2), "400kb");  // shown without the recorder's padding
  EXPECT_EQ(form->Row(3).size, " 400kb");
  EXPECT_EQ(Field(kSizeL), " 400kb");

  // record.exe from Tapewell's folder, in that folder, without a console,
  // with one blank and the parameters as its command line.
  std::vector<LoggedRun> runs = folder->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].cwd + "\\", folder->path());
  EXPECT_EQ(runs[0].command_line, " -d C:\\Music Box -name First -tracks 4 ");
  EXPECT_EQ(runs[0].args, (Args{"-d", "C:\\Music", "Box", "-name", "First", "-tracks", "4"}));
  EXPECT_FALSE(runs[0].has_console);
  EXPECT_EQ(runs[0].streams, "pipe,pipe,pipe") << "standard input, output and error";
  EXPECT_EQ(form->controller().output_folder(), "C:\\Music\\");

  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, runs[0].pid);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(GetPriorityClass(process), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  CloseHandle(process);

  Click(kButton1);  // stop
  EXPECT_EQ(Caption(), "Start");
  EXPECT_TRUE(ProcessGone(runs[0].pid, 10000)) << "terminated";
  EXPECT_EQ(ExitCodeOf(runs[0].pid), 0);
  PumpFor(700);
  EXPECT_EQ(Rows(), 4) << "rows of a stopped run stay";
  EXPECT_EQ(Field(kEdit2), "First");

  // The folder button opens the folder and, like a speed button, leaves the
  // focus where it was.
  SetForegroundWindow(form->hwnd());
  SetFocus(form->Control(kButton1));
  Click(kSpeedButton1);
  EXPECT_EQ(opened, (Args{"C:\\Music\\"}));
  EXPECT_EQ(GetFocus(), form->Control(kButton1));

  Click(kButton1);  // start again: a second run, same parameters
  EXPECT_EQ(Caption(), "Stop");
  ASSERT_TRUE(PumpUntil([&] { return folder->Runs().size() == 2; }));
}

TEST_F(Form1Test, RecorderEndingByItselfResetsTheCaptionAndKeepsTheRows) {
  Make({"-name", "Short", "-tracks", "1", "-step", "0", "-exit"});
  BoxCatcher boxes(form->hwnd());  // an end right after the start is reported
  const ULONGLONG shown = GetTickCount64();
  form->Show(kUnmapped);
  ASSERT_TRUE(PumpUntil([&] { return Caption() == "Start"; }));
  // The run lasted no longer than this; a machine too loaded to end it
  // within the early-end span gives no report, and that is right too.
  const bool early = GetTickCount64() - shown < 2000;
  EXPECT_EQ(Field(kEdit2), "Short");
  EXPECT_EQ(Rows(), 1);
  if (early) {
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
    EXPECT_NE(boxes.Texts()[0].find("The recorder ended right after it started."),
              std::string::npos)
        << boxes.Texts()[0];
  }
  EXPECT_EQ(form->controller().running(), false);
  Click(kButton1);  // starts, as the recorder is gone
  EXPECT_EQ(Caption(), "Stop");
  EXPECT_TRUE(PumpUntil([&] { return folder->Runs().size() == 2; }));
}

TEST_F(Form1Test, ReloadFromAnotherProgramWhileRunningRestartsWithTheNewParameters) {
  Make({"-name", "First"});
  form->Show(kUnmapped);
  ASSERT_TRUE(WaitForStream("First"));
  const int first = folder->Runs().at(0).pid;

  BoxCatcher boxes(form->hwnd());
  folder->WriteDataFile("-name Second -d rel\\out ");
  // Two posts in a row: one reload, and no report of a missing data.dat.
  ASSERT_TRUE(PostFromOtherProgram(form->hwnd(), 1125, 2));
  ASSERT_TRUE(WaitForStream("Second"));
  EXPECT_EQ(Caption(), "Stop");
  EXPECT_TRUE(ProcessGone(first, 10000)) << "the first run was stopped";
  EXPECT_FALSE(folder->DataFileExists());
  const std::vector<LoggedRun> runs = folder->Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].command_line, " -name Second -d rel\\out ");
  PumpFor(300);
  EXPECT_EQ(boxes.Texts(), Args{});
  EXPECT_EQ(form->controller().output_folder(), "rel\\out\\");
  Click(kSpeedButton1);
  EXPECT_EQ(opened, (Args{folder->path() + "rel\\out\\"}));
}

TEST_F(Form1Test, ReloadWhileStoppedStartsAfterTheTimer) {
  Make({"-name", "First", "-exit", "-tracks", "0"});
  BoxCatcher boxes(form->hwnd());  // closes the report of the quick end
  form->Show(kUnmapped);
  ASSERT_TRUE(PumpUntil([&] { return Caption() == "Start"; }));
  folder->WriteDataFile("-name Again ");
  ASSERT_TRUE(PostFromOtherProgram(form->hwnd(), kReloadMessage));
  ASSERT_TRUE(WaitForStream("Again"));
  EXPECT_EQ(Caption(), "Stop");
  EXPECT_EQ(folder->Runs().size(), 2u);
}

TEST_F(Form1Test, TheReloadTimerWaits100MsThenToggles) {
  Make({"-name", "First", "-exit", "-tracks", "0"});
  BoxCatcher boxes(form->hwnd());  // closes the report of the quick end
  form->Show(kUnmapped);
  ASSERT_TRUE(PumpUntil([&] { return Caption() == "Start"; }));

  // While stopped: nothing starts before the timer's 100 ms (a lower bound
  // only, which no load can break; the timer's tick may round it down a bit).
  folder->WriteDataFile("-name Again ");
  const ULONGLONG reloaded = GetTickCount64();
  SendMessageW(form->hwnd(), kReloadMessage, 0, 0);
  EXPECT_EQ(Caption(), "Start");
  ASSERT_TRUE(PumpUntil([&] { return Caption() == "Stop"; }));
  EXPECT_GE(GetTickCount64() - reloaded, 80u);
  ASSERT_TRUE(WaitForStream("Again"));

  // While running: the reload stops at once; a start by hand before the
  // timer fires is undone by the timer's toggle.
  const int again = folder->Runs().at(1).pid;
  folder->WriteDataFile("-name Third ");
  SendMessageW(form->hwnd(), kReloadMessage, 0, 0);
  EXPECT_EQ(Caption(), "Start");
  EXPECT_TRUE(ProcessGone(again, 10000));
  Click(kButton1);  // no message is dispatched in between: the timer has not fired
  EXPECT_EQ(Caption(), "Stop");
  ASSERT_TRUE(PumpUntil([&] { return Caption() == "Start"; }));
  EXPECT_FALSE(form->controller().running());
  PumpFor(300);
  EXPECT_EQ(Caption(), "Start") << "the timer fires once per reload";
  EXPECT_EQ(form->controller().recorder_params(), "-name Third ");
}

TEST_F(Form1Test, ReloadWithoutDataFileReportsAndKeepsTheRecorder) {
  Make({"-name", "First"});
  form->Show(kUnmapped);
  ASSERT_TRUE(WaitForStream("First"));
  BoxCatcher boxes(form->hwnd());
  ASSERT_TRUE(PostFromOtherProgram(form->hwnd(), kReloadMessage));
  ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
  EXPECT_NE(boxes.Texts()[0].find("data.dat"), std::string::npos) << boxes.Texts()[0];
  EXPECT_EQ(Caption(), "Stop");
  EXPECT_EQ(folder->Runs().size(), 1u);
  EXPECT_EQ(form->controller().recorder_params(), "-name First ");
}

TEST_F(Form1Test, OutputKeepsComingWhileAReportIsOpen) {
  // Tracks far apart, so none comes with the stream's line even when the
  // reader's polls are late on a loaded machine.
  Make({"-name", "First", "-tracks", "3", "-step", "1500"});
  form->Show(kUnmapped);
  ASSERT_TRUE(WaitForStream("First"));
  ASSERT_EQ(Rows(), 0);
  // The box stays open until the tracks have arrived; the window's thread
  // runs the box's loop meanwhile, which must keep serving the reader.
  std::atomic<int> rows_seen{-1};
  HWND list = form->Control(kListView1);
  BoxCatcher boxes(form->hwnd(), [&] {
    for (int i = 0; i < 400 && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) < 3; ++i) Sleep(50);
    rows_seen = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  });
  ASSERT_TRUE(PostFromOtherProgram(form->hwnd(), kReloadMessage));  // no data.dat: a report
  ASSERT_TRUE(PumpUntil([&] { return rows_seen >= 0; }, 30000));
  EXPECT_EQ(rows_seen, 3);
}

TEST_F(Form1Test, ABurstLargerThanOneTurnArrivesWhole) {
  // Far more lines at once than the window takes in one turn of its loop:
  // the rest must follow without waiting for more output.
  Make({"-name", "Burst", "-tracks", "0", "-burst", "1500"});
  form->Show(kUnmapped);
  EXPECT_TRUE(PumpUntil([&] { return Rows() == 1500; }, 30000)) << Rows() << " rows";
}

TEST_F(Form1Test, TheReloadTimerFiresDuringAFlood) {
  Make({"-name", "Flood", "-tracks", "0", "-flood"});
  form->Show(kUnmapped);
  ASSERT_TRUE(PumpUntil([&] { return Rows() > 1000; }));
  folder->WriteDataFile("-name Calm ");
  ASSERT_TRUE(PostFromOtherProgram(form->hwnd(), kReloadMessage));
  // The stop comes with the message; the start needs the timer, which the
  // flood's lines must not crowd out.
  EXPECT_TRUE(PumpUntil([&] { return folder->Runs().size() == 2; }));
  EXPECT_TRUE(WaitForStream("Calm"));
}

TEST_F(Form1Test, MissingRecorderIsReportedInABoxOwnedByTheWindow) {
  Make({"-d", "C:\\x"}, TestFolder::Recorder::kNone);
  BoxCatcher boxes(form->hwnd());  // finds only boxes owned by the window
  form->Show(SW_SHOWNOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
  // Owned, so always above the window, which was already on screen.
  EXPECT_TRUE(IsWindowVisible(form->hwnd()));
  // ERROR_FILE_NOT_FOUND, then the system's words for it.
  EXPECT_EQ(boxes.Texts()[0],
            "Failed to execute  -d C:\\x  : 2 (" + SystemErrorText(ERROR_FILE_NOT_FOUND) + ")");
  EXPECT_EQ(Caption(), "Start");
  EXPECT_FALSE(form->controller().running());
}

TEST_F(Form1Test, ARecorderThatIsNoProgramIsReportedWithTheSystemsErrorNumber) {
  Make({"-d", "C:\\x"}, TestFolder::Recorder::kNone);
  const std::string recorder = folder->path() + "record.exe";
  {
    std::ofstream(std::filesystem::path(Utf8ToWide(recorder)), std::ios::binary)
        << "not a program\r\n";
  }
  // The number the system gives for starting this file, whatever Wine or
  // Windows makes of it.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = L" -d C:\\x ";
  ASSERT_FALSE(CreateProcessW(Utf8ToWide(recorder).c_str(), line.data(), nullptr, nullptr, FALSE,
                              DETACHED_PROCESS, nullptr, nullptr, &startup, &info));
  const DWORD error = GetLastError();
  BoxCatcher boxes(form->hwnd());
  form->Show(kUnmapped);
  ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
  EXPECT_EQ(boxes.Texts()[0], "Failed to execute  -d C:\\x  : " + std::to_string(error) + " (" +
                                  SystemErrorText(error) + ")");
  EXPECT_EQ(Caption(), "Start");
  EXPECT_FALSE(form->controller().running());
}

TEST_F(Form1Test, AShortDataFileStaysInPlaceAndChangesNothing) {
  Make({"-d", "C:\\a", "-name", "First"});
  form->Show(kUnmapped);
  ASSERT_TRUE(WaitForStream("First"));
  BoxCatcher boxes(form->hwnd());
  // A length field cut short, and a length past the bytes that follow.
  const std::string bad[] = {std::string("\x01\x00", 2),
                             std::string("\x09\x00\x00\x00-d C:\\b", 10)};
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    folder->WriteRawDataFile(bad[i]);
    ASSERT_TRUE(PostFromOtherProgram(form->hwnd(), kReloadMessage));
    ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == i + 1; })) << i;
    EXPECT_NE(boxes.Texts()[i].find("data.dat"), std::string::npos) << boxes.Texts()[i];
    EXPECT_TRUE(folder->DataFileExists()) << i;
  }
  PumpFor(300);  // no start from a timer either
  EXPECT_EQ(form->controller().recorder_params(), "-d C:\\a -name First ");
  EXPECT_EQ(form->controller().output_folder(), "C:\\a\\");
  EXPECT_EQ(Caption(), "Stop");
  EXPECT_EQ(folder->Runs().size(), 1u);
}

TEST_F(Form1Test, NoLineOfAStoppedRunReachesTheWindow) {
  Make({"-name", "Flood", "-tracks", "0", "-flood"});
  form->Show(kUnmapped);
  ASSERT_TRUE(PumpUntil([&] { return Rows() > 100; }));
  Click(kButton1);
  const int rows = Rows();
  PumpFor(1500);  // more than two of the reader's polls
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(Caption(), "Start");
}

TEST_F(Form1Test, WithoutParametersTheWindowClosesAndNothingStarts) {
  Make({});
  form->Show(kUnmapped);
  HWND window = form->hwnd();
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
  EXPECT_EQ(folder->Runs().size(), 0u);
}

TEST_F(Form1Test, AnsiParametersAndOutputReachTheWindowAsTheirCharacters) {
  if (GetACP() != 1252) GTEST_SKIP() << "needs the ANSI code page 1252, have " << GetACP();
  Make({"-name", "First"});
  form->Show(kUnmapped);
  ASSERT_TRUE(WaitForStream("First"));
  // data.dat in the ANSI code page: the recorder gets "Caf\xE9" and writes it
  // back as its stream name, which the window shows as "Café".
  folder->WriteDataFile("-name Caf\xE9 ");
  ASSERT_TRUE(PostFromOtherProgram(form->hwnd(), kReloadMessage));
  EXPECT_TRUE(WaitForStream("Caf\xC3\xA9"));
  EXPECT_EQ(folder->Runs().at(1).args, (Args{"-name", "Caf\xE9"}));
}

TEST_F(Form1Test, StopTerminatesWhatTheRecorderStarted) {
  Make({"-child", "-name", "Parent"});
  form->Show(kUnmapped);
  ASSERT_TRUE(WaitForStream("Parent"));
  const LoggedRun run = folder->Runs().at(0);
  ASSERT_NE(run.child_pid, 0);
  EXPECT_FALSE(ProcessGone(run.child_pid));
  Click(kButton1);
  EXPECT_TRUE(ProcessGone(run.pid, 10000));
  EXPECT_TRUE(ProcessGone(run.child_pid, 10000)) << "the job takes the recorder's children";
}

TEST_F(Form1Test, StandardErrorIsDrainedSoTheRecorderNeverBlocksOnIt) {
  // Far more than a pipe holds; the output after it must still arrive.
  Make({"-noise", "1000000", "-name", "Noisy"});
  form->Show(kUnmapped);
  EXPECT_TRUE(PumpUntil([&] { return Field(kEdit2) == "Noisy"; }));
}

}  // namespace
}  // namespace tapewell
