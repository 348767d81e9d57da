// The controller against the real stand-in recorder: real child processes,
// the real reader thread and Qt's event loop, with a window that only
// remembers what it was told.
#include "core/controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/fake_view.h"
#include "tests/recorder_folder.h"
#include "ui/qt_window_loop.h"

namespace tapewell {
namespace {

using Args = std::vector<std::string>;

// A test builds its controller with Make() or by hand, starts a run with FormShow(), and then
// reads what FakeView recorded. The view and the loop are plain members, so they outlive the
// controller that works on them.
class ControllerTest : public ::testing::Test {
 protected:
  // Calling this again replaces the folder before the old controller, so a test that does so
  // resets the controller first. Folders the controller wants to open are only collected in
  // opened.
  void Make(RecorderFolder::Recorder recorder = RecorderFolder::Recorder::kStandIn) {
    folder = std::make_unique<RecorderFolder>(recorder);
    ControllerSetup setup;
    setup.program_folder = folder->path();
    setup.data_file = folder->data_file();
    setup.open_folder = [this](const std::string& target) { opened.push_back(target); };
    controller = std::make_unique<RecorderController>(view, loop, setup);
  }

  // The view keeps its fields from one run to the next, so this proves that a new run delivers
  // lines only if its name differs from the last one. That is why the tests go from "First" to
  // "Second".
  bool WaitForStream(const std::string& name) {
    return WaitUntil([&] { return view.Field(InfoField::kStream) == name; });
  }

  std::unique_ptr<RecorderFolder> folder;
  FakeView view;
  QtWindowLoop loop;
  std::vector<std::string> opened;
  std::unique_ptr<RecorderController> controller;  // last: goes first

  // The controller goes first, while the folder its recorder runs in still exists. Both may
  // already be null when a test has reset them itself.
  void TearDown() override {
    controller.reset();
    folder.reset();
  }
};

TEST_F(ControllerTest, StartShowsOutputStopKillsAndRowsStay) {
  Make();
  const std::string out = folder->path() + "out";
  controller->FormShow({"-d", out, "-name", "First", "-tracks", "2"});
  EXPECT_EQ(view.caption, "Stop");
  // Each argument is followed by a blank, the last one included. The failure messages checked
  // further down carry that blank too.
  EXPECT_EQ(controller->recorder_params(), "-d " + out + " -name First -tracks 2 ");
  // The output folder is the value of -d with a slash added at its end.
  EXPECT_EQ(controller->output_folder(), out + "/");

  // Nothing below may be checked sooner: the second track's line is the last one this run is
  // waited for, and the fields and the first row come before it.
  ASSERT_TRUE(WaitUntil([&] { return view.rows.size() == 2; }));
  EXPECT_EQ(view.Field(InfoField::kStream), "First");
  EXPECT_EQ(view.Field(InfoField::kServerName), "Stand-in Server");
  EXPECT_EQ(view.Field(InfoField::kBitrate), "128");
  EXPECT_EQ(view.Field(InfoField::kMetaInterval), "16000");
  EXPECT_EQ(view.rows[0], (TrackRow{"saving", "Track 1", " 100kb"}));
  EXPECT_EQ(view.rows[1], (TrackRow{"saving", "Track 2", " 200kb"}));
  // The size text follows the latest track line, so it shows track 2 and not a sum of both. The
  // leading blank from the recorder's line is kept at this level.
  EXPECT_EQ(view.size_text, " 200kb");

  // Started from the program's folder, in a session of its own, without a terminal.
  auto runs = folder->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].cwd + "/", folder->path());
  EXPECT_EQ(runs[0].args, (Args{"-d", out, "-name", "First", "-tracks", "2"}));
  EXPECT_TRUE(runs[0].session_leader);
  EXPECT_FALSE(runs[0].has_tty);

  controller->Button1Click();  // stop
  EXPECT_EQ(view.caption, "Start");
  EXPECT_FALSE(controller->running());
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(runs[0].pid); }, 2000)) << "killed and reaped";
  EXPECT_EQ(view.rows.size(), 2u);

  controller->Button1Click();  // start again: the first run's rows stay
  EXPECT_EQ(view.caption, "Stop");
  EXPECT_EQ(view.rows.size(), 2u);
  ASSERT_TRUE(WaitUntil([&] { return folder->Runs().size() == 2; }));
  // One caption for each change: the first start, the stop, and the second start.
  EXPECT_EQ(view.captions, (Args{"Stop", "Start", "Stop"}));
}

// The sleep runs no Qt events, so whatever the reader has posted is still queued when the click
// stops the run. The wait afterwards lets the event loop handle that queue, and the view must
// still stay empty. Lines of a stopped run therefore have to be dropped on delivery, not just no
// longer read.
TEST_F(ControllerTest, NoLineOfAStoppedRunReachesTheWindow) {
  Make();
  controller->FormShow({"-tracks", "3", "-step", "0"});
  // Let the reader post everything while the window's thread is busy.
  std::this_thread::sleep_for(std::chrono::milliseconds(1400));
  controller->Button1Click();
  QTest::qWait(800);
  EXPECT_TRUE(view.fields.empty());
  EXPECT_TRUE(view.rows.empty());
  EXPECT_FALSE(view.size_text.has_value());
}

TEST_F(ControllerTest, ReloadWhileRunningRestartsWithTheNewParameters) {
  Make();
  controller->FormShow({"-d", "/music/a", "-name", "First"});
  ASSERT_TRUE(WaitForStream("First"));
  // The quotes keep the folder's blank inside one argument; without them "dir" would become an
  // argument of its own. The recorder's logged arguments below show the path unquoted and whole.
  folder->WriteDataFile("-d \"" + folder->path() + "my dir\" -name Second");

  const auto reloaded = std::chrono::steady_clock::now();
  controller->Reload();
  EXPECT_FALSE(controller->running()) << "stopped at once";
  EXPECT_EQ(view.caption, "Start");
  EXPECT_FALSE(folder->DataFileExists());
  // The new parameters count from the reload on, before the new run has started.
  EXPECT_EQ(controller->output_folder(), folder->path() + "my dir/");

  ASSERT_TRUE(WaitUntil([&] { return controller->running(); }, 2000));
  // The new run has to come from the delayed timer and not from Reload() itself. Only a lower
  // bound is checked here; the wait above sets the upper one.
  EXPECT_GE(std::chrono::steady_clock::now() - reloaded, std::chrono::milliseconds(90));
  ASSERT_TRUE(WaitForStream("Second"));
  const auto runs = folder->Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].args, (Args{"-d", folder->path() + "my dir", "-name", "Second"}));

  // The button opens the folder of the reloaded parameters, not the /music/a/ of the first run.
  controller->SpeedButton1Click();
  EXPECT_EQ(opened, (Args{folder->path() + "my dir/"}));
}

TEST_F(ControllerTest, ReloadWhileStoppedStartsAfterTheDelay) {
  Make();
  controller->FormShow({"-name", "First", "-d", "rel/dir"});
  ASSERT_TRUE(WaitForStream("First"));
  // Opened while the first parameters still hold: the relative rel/dir is taken from the program's
  // folder, as the first entry of opened shows below.
  controller->SpeedButton1Click();
  controller->Button1Click();
  folder->WriteDataFile("-name Second");
  controller->Reload();
  EXPECT_FALSE(controller->running());
  // The reloaded text has no -d, and the old value is not carried over. With an empty output
  // folder the button falls back to the program's folder, which is the second entry of opened.
  EXPECT_EQ(controller->output_folder(), "");
  ASSERT_TRUE(WaitUntil([&] { return controller->running(); }, 2000));
  ASSERT_TRUE(WaitForStream("Second"));
  controller->SpeedButton1Click();
  EXPECT_EQ(opened, (Args{folder->path() + "rel/dir/", folder->path()}));
  EXPECT_EQ(folder->Runs().size(), 2u);
}

// The timer set by Reload() does not look at who started the current run. It finds the controller
// running and stops it, so a click within the delay ends with the recorder stopped. The captions
// trace this: start, stop, start by hand, stop by the timer.
TEST_F(ControllerTest, StartByHandWithinTheDelayIsUndoneByTheTimer) {
  Make();
  controller->FormShow({"-name", "First"});
  ASSERT_TRUE(WaitForStream("First"));
  controller->Button1Click();  // stopped
  folder->WriteDataFile("-name Second");
  controller->Reload();
  controller->Button1Click();  // started by hand before the timer fires
  EXPECT_TRUE(controller->running());
  ASSERT_TRUE(WaitUntil([&] { return !controller->running(); }, 2000));
  // Time for a further start to show itself, if the timer were to stop the run and then start
  // another.
  QTest::qWait(300);
  EXPECT_FALSE(controller->running());
  EXPECT_EQ(view.captions, (Args{"Stop", "Start", "Stop", "Start"}));
  EXPECT_LE(folder->Runs().size(), 2u);  // the one started by hand may die before it logs
}

TEST_F(ControllerTest, RecorderEndingByItselfResetsTheCaptionAndShowsItsLastLine) {
  Make();
  controller->FormShow({"-tracks", "1", "-last"});
  ASSERT_TRUE(WaitUntil([&] { return view.rows.size() == 1; }));
  // The last line is written just before the recorder ends; it must still
  // arrive, before the end is reported.
  ASSERT_TRUE(WaitUntil([&] { return view.caption == "Start"; }, 5000));
  EXPECT_FALSE(controller->running());
  // The last line belongs to a second track, so it adds a row and leaves the first one as it was.
  EXPECT_EQ(view.rows, (std::vector<TrackRow>{{"saving", "Track 1", " 100kb"},
                                              {"done", "Track 2", " 999kb"}}));
  EXPECT_EQ(view.size_text, " 999kb");
  // The controller has to reap a recorder that ends by itself as well, not only one it has killed.
  EXPECT_TRUE(ProcessGone(folder->Runs().at(0).pid));
  controller->Button1Click();  // the toggle starts it again
  EXPECT_TRUE(controller->running());
}

TEST_F(ControllerTest, LineSplitAcrossPollsIsKept) {
  Make();
  controller->FormShow({"-tracks", "1", "-split", "-exit"});
  // FakeView begins with the caption "Start", but FormShow() has already set "Stop" by now, so
  // this waits for the end of the run and does not pass at once.
  ASSERT_TRUE(WaitUntil([&] { return view.caption == "Start"; }, 5000));
  EXPECT_EQ(view.rows, (std::vector<TrackRow>{{"saving", "Track 1", " 100kb"}}));
}

// Were standard error a pipe that nobody empties, the recorder would hang as soon as it filled up,
// and the stream name might never arrive.
TEST_F(ControllerTest, StandardErrorNeverBlocksTheRecorder) {
  Make();
  controller->FormShow({"-noise", "1000000", "-name", "Noisy"});
  EXPECT_TRUE(WaitForStream("Noisy"));
}

TEST_F(ControllerTest, MissingOrBrokenRecorderIsReportedAndStaysStopped) {
  struct Case {
    RecorderFolder::Recorder recorder;
    const char* error;
  };
  for (const Case c : {Case{RecorderFolder::Recorder::kNone,
                            "Failed to execute  -d /x  : 2 (No such file or directory)"},
                       Case{RecorderFolder::Recorder::kNotExecutable,
                            "Failed to execute  -d /x  : 13 (Permission denied)"}}) {
    // The old controller must go before the view it reports to is overwritten. The fresh view
    // keeps the first case's error out of the second case's list.
    controller.reset();
    view = FakeView();
    Make(c.recorder);
    controller->FormShow({"-d", "/x"});
    // The two blanks before the colon are the one that ends the parameters and the one that
    // belongs to the message.
    EXPECT_EQ(view.errors, (Args{c.error}));
    EXPECT_FALSE(controller->running());
    // The caption is set only once a start has succeeded, so a failed one does not even flash
    // "Stop".
    EXPECT_TRUE(view.captions.empty());
  }
}

// An installed Tapewell finds its recorder outside its own folder; the
// recorder still runs in Tapewell's folder, and a failed start says where
// the recorder was looked for.
TEST_F(ControllerTest, RecorderFromElsewhereRunsInTheProgramFolder) {
  RecorderFolder elsewhere;  // holds the stand-in
  folder = std::make_unique<RecorderFolder>(RecorderFolder::Recorder::kNone);
  ControllerSetup setup;
  setup.program_folder = folder->path();
  setup.recorder = elsewhere.path() + "record";
  controller = std::make_unique<RecorderController>(view, loop, setup);
  controller->FormShow({"-name", "Elsewhere"});
  EXPECT_TRUE(WaitForStream("Elsewhere"));
  const auto runs = folder->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].cwd + "/", folder->path());
  // The local folder elsewhere is destroyed when this body ends, before TearDown() runs, so the
  // controller and its recorder have to go here.
  controller.reset();
}

TEST_F(ControllerTest, FailedStartCarriesTheHint) {
  folder = std::make_unique<RecorderFolder>(RecorderFolder::Recorder::kNone);
  ControllerSetup setup;
  setup.program_folder = folder->path();
  setup.recorder = folder->path() + "record";
  setup.start_failure_hint = "Looked at A and at B.";
  controller = std::make_unique<RecorderController>(view, loop, setup);
  controller->FormShow({"-d", "/x"});
  // The hint comes after the system's message, on a line of its own.
  EXPECT_EQ(
      view.errors,
      (Args{"Failed to execute  -d /x  : 2 (No such file or directory)\nLooked at A and at B."}));
  EXPECT_FALSE(controller->running());
}

TEST_F(ControllerTest, BadReloadFileStaysInPlaceAndChangesNothing) {
  Make();
  controller->FormShow({"-d", "/music/a", "-name", "First"});
  const std::string params = controller->recorder_params();
  // The first text is two bytes long, too short for the four-byte length. The second announces 9
  // bytes, but only the 5 of "-d /b" follow.
  const std::string bad[] = {std::string("\x01\x00", 2), std::string("\x09\x00\x00\x00-d /b", 9)};
  for (const std::string& bytes : bad) {
    folder->WriteRawDataFile(bytes);
    controller->Reload();
    EXPECT_TRUE(folder->DataFileExists());
  }
  std::filesystem::remove(folder->data_file());
  controller->Reload();  // missing
  // One error for each of the two bad files and one for the missing file. No reload has succeeded
  // in this test, so the missing file cannot be taken for the tail of a burst.
  EXPECT_EQ(view.errors.size(), 3u);
  EXPECT_EQ(controller->recorder_params(), params);
  EXPECT_EQ(controller->output_folder(), "/music/a/");
  EXPECT_TRUE(controller->running());
  // A pending timer would stop the running recorder later, so a failed reload must not leave one
  // behind.
  EXPECT_FALSE(loop.TimerActive());
  EXPECT_EQ(view.captions, (Args{"Stop"}));
}

TEST_F(ControllerTest, AFloodReachesTheWindowInBoundedBatchesInOrder) {
  Make();
  constexpr int kLines = 6000;
  controller->FormShow({"-flood", std::to_string(kLines)});
  // A timer of the window's thread, and the largest batch of rows seen.
  int ticks_during_flood = 0;
  std::size_t rows_before = 0, largest_batch = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    // Only ticks between the first and the last row count; those before the flood or after it
    // would prove nothing.
    if (!view.rows.empty() && view.rows.size() < kLines) ++ticks_during_flood;
  });
  // A timer of zero fires whenever the event loop gets round to it, so its ticks show that
  // delivery hands control back between batches.
  tick.start(0);
  int batches = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (view.batches != batches) {
          batches = view.batches;
          // Rows are compared with the previous look at the view. If two batches ran between two
          // looks, they would add up to one larger batch and make the check stricter.
          largest_batch = std::max(largest_batch, view.rows.size() - rows_before);
          rows_before = view.rows.size();
        }
        return view.rows.size() == kLines;
      },
      30000));
  EXPECT_LE(largest_batch, RecorderController::kLinesPerTurn);
  // With at most kLinesPerTurn lines in a turn, 6000 rows need at least this many turns.
  EXPECT_GE(view.batches, static_cast<int>(kLines / RecorderController::kLinesPerTurn));
  EXPECT_GT(ticks_during_flood, view.batches / 2) << "the timer was served between batches";
  for (int i = 0; i < kLines; ++i) {
    ASSERT_EQ(view.rows[i].name, "Track " + std::to_string(i + 1)) << "every line, in order";
  }
  EXPECT_EQ(view.Field(InfoField::kStream), "Stand-in Radio");
}

TEST_F(ControllerTest, RunningFollowsTheChildProcessNotItsReader) {
  Make();
  controller->FormShow({"-tracks", "0", "-exit"});
  // No events are processed until the click, so the window cannot have
  // heard of the recorder's end, whenever the reader sees it.
  for (int i = 0; i < 500 && folder->Runs().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(folder->Runs().size(), 1u);
  // Waits for the process itself, without running the event loop, so the controller can learn of
  // the end only by asking about the child.
  ASSERT_TRUE(WaitProcessEnded(folder->Runs()[0].pid, 5000));
  EXPECT_FALSE(controller->running());
  controller->Button1Click();  // starts a new run instead of "stopping" the dead one
  // There is no "Start" between the two: the click came before the first run's end was delivered,
  // and a second start sets "Stop" again.
  EXPECT_EQ(view.captions, (Args{"Stop", "Stop"}));
  EXPECT_TRUE(WaitUntil([&] { return folder->Runs().size() == 2; }));
}

TEST_F(ControllerTest, StopEndsTheRecordersWholeProcessGroup) {
  Make();
  controller->FormShow({"-child", "-quiet"});
  // The stop must not come before the recorder has started its own child, or there would be
  // nothing to prove.
  ASSERT_TRUE(WaitUntil([&] { return folder->ChildPids().size() == 1; }));
  const int grandchild = folder->ChildPids()[0];
  const int recorder = folder->Runs().at(0).pid;
  controller->Button1Click();
  EXPECT_TRUE(WaitProcessEnded(recorder, 2000));
  EXPECT_TRUE(WaitProcessEnded(grandchild, 2000)) << "what the recorder started goes too";
}

TEST_F(ControllerTest, AQuickEndIsReportedWithTheRecordersLastOutput) {
  Make();
  controller->FormShow({"-fail", "*** The first parameter MUST be the URL"});
  ASSERT_TRUE(WaitUntil([&] { return !view.errors.empty(); }, 5000));
  EXPECT_EQ(view.caption, "Start");
  // The end and the recorder's last output arrive as a single error, not as one each.
  EXPECT_EQ(view.errors.size(), 1u);
  EXPECT_THAT(view.errors[0], ::testing::HasSubstr("ended right after it started"));
  EXPECT_THAT(view.errors[0], ::testing::HasSubstr("\n*** The first parameter MUST be the URL\n"));
}

TEST_F(ControllerTest, AnEndAfterTwoSecondsIsNotReported) {
  Make();
  // The step keeps the recorder alive just past the two seconds within which an end counts as a
  // failed start.
  controller->FormShow({"-tracks", "1", "-step", "2100", "-exit"});
  ASSERT_TRUE(WaitUntil([&] { return view.caption == "Start"; }, 6000));
  EXPECT_EQ(view.rows.size(), 1u);
  // The streamed text is evaluated only when the check fails, and then the list has a front
  // element.
  EXPECT_TRUE(view.errors.empty()) << view.errors.front();
}

TEST_F(ControllerTest, ATooLongCommandLineIsReportedShortAndInWords) {
  Make();
  controller->FormShow({"-name", "First"});
  ASSERT_TRUE(WaitForStream("First"));
  // One parameter past the system's limit for a single argument.
  folder->WriteDataFile("-d /music " + std::string(10 * 1024 * 1024, 'x'));
  controller->Reload();
  ASSERT_TRUE(WaitUntil([&] { return !view.errors.empty(); }, 10000));
  const std::string& error = view.errors[0];
  // The ten-megabyte parameter is cut for the message, while its beginning stays readable.
  EXPECT_LT(error.size(), 1300u);
  EXPECT_THAT(error, ::testing::StartsWith("Failed to execute  -d /music xxx"));
  // The cut is marked by an ellipsis, and the error number follows it; 7 is E2BIG on Linux.
  EXPECT_THAT(error, ::testing::HasSubstr("xxx\xE2\x80\xA6 : 7 ("));
  EXPECT_THAT(error, ::testing::HasSubstr("too long"));
  EXPECT_FALSE(controller->running());
}

TEST_F(ControllerTest, ReloadRequestsInABurstAreOneReload) {
  Make();
  controller->FormShow({"-name", "First"});
  ASSERT_TRUE(WaitForStream("First"));
  folder->WriteDataFile("-name Second");
  controller->Reload();
  controller->Reload();  // the same burst: the file is already taken
  ASSERT_TRUE(WaitForStream("Second"));
  // Lets the burst pass, so that the next request is judged on its own.
  QTest::qWait(300);
  controller->Reload();  // a later request without a file is an error again
  // The one error is from the last request; the second of the burst stayed silent and caused no
  // extra run.
  EXPECT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(folder->Runs().size(), 2u);
  EXPECT_EQ(view.captions, (Args{"Stop", "Start", "Stop"}));
}

TEST_F(ControllerTest, NoParametersClosesTheWindowAndStartsNothing) {
  Make();
  controller->FormShow({});
  EXPECT_TRUE(view.closed);
  EXPECT_FALSE(controller->running());
  EXPECT_TRUE(folder->Runs().empty());
}

}  // namespace
}  // namespace tapewell
