// Form1 as a real Qt window on the offscreen platform.
#include "ui/Unit1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/recorder_folder.h"

namespace tapewell {
namespace {

using Args = std::vector<std::string>;

// Each test calls Make for a folder with the chosen recorder and a window built on it, then finds
// the widgets by object name. A test that calls Make more than once resets form first, because
// Make replaces the folder before it replaces the window.
class WindowTest : public ::testing::Test {
 protected:
  // The folder comes first, since the setup takes its paths from it. The window is built but not
  // shown, and the recorder starts only from the first show event, so a test can still watch
  // signals or capture standard error before it calls show().
  void Make(Args args, RecorderFolder::Recorder recorder = RecorderFolder::Recorder::kStandIn) {
    folder = std::make_unique<RecorderFolder>(recorder);
    Form1Setup setup;
    setup.program_folder = folder->path();
    setup.args = std::move(args);
    setup.data_file = folder->data_file();
    // Records the target instead of opening anything, so that a click on SpeedButton1 can be
    // checked by what it asked for.
    setup.open_folder = [this](const std::string& target) { opened.push_back(target); };
    form = std::make_unique<TForm1>(setup);
  }

  template <typename W>
  W* Child(const char* name) const {
    // The search covers all descendants, so the fields inside GroupBox1 are found too. A widget of
    // that name but another type gives null as well. The failure does not end the test, which lets
    // a loop skip the control and go on.
    W* w = form->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QTreeWidget* List() const { return Child<QTreeWidget>("ListView1"); }
  QString Caption() const { return Child<QPushButton>("Button1")->text(); }

  void TearDown() override {
    form.reset();  // error boxes are its children
    folder.reset();
  }

  std::unique_ptr<RecorderFolder> folder;
  // Declared before form, whose open_folder callback writes into it, so it outlives the window.
  std::vector<std::string> opened;
  std::unique_ptr<TForm1> form;
};

TEST_F(WindowTest, ControlsHaveTheirNamesCaptionsAndPlaces) {
  Make({"-x"}, RecorderFolder::Recorder::kNone);  // not shown: nothing starts
  EXPECT_EQ(form->objectName(), "Form1");
  EXPECT_EQ(form->windowTitle(), "Record");
  EXPECT_EQ(form->size(), QSize(342, 348));
  EXPECT_EQ(form->minimumSize(), QSize(342, 348));
  EXPECT_EQ(form->maximumSize(), QSize(342, 348));
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_EQ(form->font().family(), "Arial");
  // QFontInfo describes the font that was really matched, while font() returns the one asked for.
  // The family check above therefore holds even where an alias replaces Arial.
  EXPECT_EQ(QFontInfo(form->font()).pixelSize(), 13);

  struct Control {
    const char* name;
    const char* parent;
    QRect place;  // inside GroupBox1: relative to its client area
    // Null skips the text check, as for ListView1, which has no single caption; "" demands an
    // empty text.
    const char* text;
  };
  const Control controls[] = {
      {"GroupBox1", "Form1", {8, 8, 328, 152}, "Basic Info"},
      {"Label3", "GroupBox1", {6, 7, 51, 17}, "Stream: "},
      {"Edit2", "GroupBox1", {94, 0, 224, 24}, ""},
      {"Edit3", "GroupBox1", {94, 32, 224, 24}, ""},
      {"Label5", "GroupBox1", {6, 71, 43, 17}, "Bitrate:"},
      {"Edit4", "GroupBox1", {94, 64, 224, 24}, ""},
      {"Edit5", "GroupBox1", {94, 96, 224, 24}, ""},
      {"Label6", "GroupBox1", {6, 103, 78, 17}, "Meta interval:"},
      {"Label4", "Form1", {16, 64, 81, 17}, "Server name: "},
      {"Label7", "Form1", {20, 160, 40, 17}, "Tracks"},
      {"ListView1", "Form1", {8, 184, 328, 112}, nullptr},
      {"Label8", "Form1", {8, 302, 75, 17}, "Current size:"},
      {"SpeedButton1", "Form1", {280, 302, 55, 26}, ""},
      {"Button1", "Form1", {112, 320, 112, 25}, "Start"},
  };
  for (const Control& c : controls) {
    auto* w = Child<QWidget>(c.name);
    if (w == nullptr) continue;
    EXPECT_EQ(w->parentWidget()->objectName(), c.parent) << c.name;
    QRect place = w->geometry();
    // A child's geometry counts from the corner of the whole group box, frame and title included.
    // Edit2 sits at kGroupBoxClientOrigin + (94, 0), so taking the origin off gives the (94, 0) of
    // the table.
    if (std::string(c.parent) == "GroupBox1") place.translate(-kGroupBoxClientOrigin);
    EXPECT_EQ(place, c.place) << c.name;
    if (c.text == nullptr) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      text = edit->text();
      EXPECT_TRUE(edit->isReadOnly()) << c.name;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) text = group->title();
    EXPECT_EQ(text, c.text) << c.name;
  }
  // Kept out of the table because adjustSize() makes the width follow the text, so only the
  // position is fixed.
  EXPECT_EQ(Child<QLabel>("SizeL")->pos(), QPoint(104, 302));
  EXPECT_EQ(Child<QLabel>("SizeL")->text(), "");

  auto* folder_button = Child<QToolButton>("SpeedButton1");
  EXPECT_TRUE(folder_button->autoRaise());
  EXPECT_EQ(folder_button->iconSize(), QSize(16, 16));
  EXPECT_FALSE(folder_button->icon().isNull());

  QTreeWidget* list = List();
  EXPECT_EQ(list->columnCount(), 3);
  EXPECT_EQ(list->headerItem()->text(0), "Status");
  EXPECT_EQ(list->headerItem()->text(1), "Name");
  EXPECT_EQ(list->headerItem()->text(2), "Size");
  EXPECT_FALSE(list->rootIsDecorated());
  EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

  // Tab order: the fields, the track list, the button.
  std::vector<QString> order;
  QWidget* w = Child<QWidget>("Edit2");
  // Follows the focus chain and passes over widgets that Tab does not reach, such as the labels
  // and SpeedButton1 with its NoFocus policy. Six stops are the four fields, the list and the
  // button.
  for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) {
    while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
    order.push_back(w->objectName());
  }
  EXPECT_EQ(order,
            (std::vector<QString>{"Edit2", "Edit3", "Edit4", "Edit5", "ListView1", "Button1"}));
}

TEST_F(WindowTest, RowsAfterLinesAndTheButtons) {
  Make({"-d", "rel/dir", "-name", "Window", "-tracks", "2"});
  // The show event is delivered inside show(), so FormShow has already run when the caption is
  // read and no wait is needed.
  form->show();
  EXPECT_EQ(Caption(), "Stop");
  QTreeWidget* list = List();
  ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 2; }));
  // The Size cell shows the size without the recorder's padding,
  // right-aligned, and keeps the bytes as they came for its tooltip and the
  // row match.
  const char* expected[2][3] = {{"saving", "Track 1", "100kb"}, {"saving", "Track 2", "200kb"}};
  const char* stored[2] = {" 100kb", " 200kb"};
  for (int row = 0; row < 2; ++row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    for (int col = 0; col < 3; ++col) {
      EXPECT_EQ(item->text(col), expected[row][col]) << row << "," << col;
    }
    EXPECT_EQ(item->toolTip(2), stored[row]);
    EXPECT_EQ(item->textAlignment(2), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(form->Row(static_cast<std::size_t>(row)).size, stored[row]);
  }
  EXPECT_EQ(Child<QLineEdit>("Edit2")->text(), "Window");
  EXPECT_EQ(Child<QLineEdit>("Edit3")->text(), "Stand-in Server");
  EXPECT_EQ(Child<QLineEdit>("Edit4")->text(), "128");
  EXPECT_EQ(Child<QLineEdit>("Edit5")->text(), "16000");
  // Unlike the Size cell, this label keeps the leading blank.
  EXPECT_EQ(Child<QLabel>("SizeL")->text(), " 200kb");
  // Least and greatest width of each column, the same numbers as kColumns in Unit1.cc, to which
  // FitColumns clamps.
  const int bounds[3][2] = {{50, 80}, {200, 300}, {30, 40}};
  for (int col = 0; col < 3; ++col) {
    EXPECT_GE(list->columnWidth(col), bounds[col][0]) << col;
    EXPECT_LE(list->columnWidth(col), bounds[col][1]) << col;
  }

  QTest::mouseClick(Child<QToolButton>("SpeedButton1"), Qt::LeftButton);
  // The -d value is relative, so the target is the program folder followed by it, with a slash
  // added at the end.
  EXPECT_EQ(opened, (Args{folder->path() + "rel/dir/"}));
  QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  EXPECT_EQ(Caption(), "Start");
  EXPECT_EQ(list->topLevelItemCount(), 2);
}

TEST_F(WindowTest, ReloadSignalsRestartTheRecorderOncePerBurst) {
  int error = 0;
  // Must come before the first kill: the default action of SIGUSR1 would end the test process.
  std::unique_ptr<ProcessSignals> process_signals = ProcessSignals::Install(&error);
  ASSERT_TRUE(process_signals) << error;
  // Signals that arrive together are one reload: the second finds data.dat
  // taken and reports nothing.
  for (const int burst : {1, 2}) {
    Make({"-name", "First"});
    // The watch holds process_signals by reference until the window's destructor removes it.
    form->WatchProcessSignals(*process_signals);
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return Child<QLineEdit>("Edit2")->text() == "First"; }));
    folder->WriteDataFile("-name Second");
    // The event loop does not turn between the sends, so both signals of a burst of 2 can be
    // waiting when the window's callback calls Take().
    for (int i = 0; i < burst; ++i) ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
    ASSERT_TRUE(WaitUntil([&] { return Child<QLineEdit>("Edit2")->text() == "Second"; }));
    // Leaves time for an unwanted second restart to show up before the checks.
    QTest::qWait(200);
    EXPECT_EQ(Caption(), "Stop") << burst;
    EXPECT_FALSE(folder->DataFileExists()) << burst;
    // One run from show() and one from the reload; a burst of 2 taken as two restarts would give
    // three.
    EXPECT_EQ(folder->Runs().size(), 2u) << burst;
    EXPECT_EQ(form->findChild<QMessageBox*>("ErrorReport"), nullptr) << burst;
    form.reset();  // before the handlers go
  }
}

TEST_F(WindowTest, AFloodOfTrackLinesKeepsTheWindowResponsive) {
  // Distinct names, as fast as the pipe takes them: every line is a new row.
  constexpr int kLines = 20000;
  Make({"-flood", std::to_string(kLines)});
  form->show();
  QTreeWidget* list = List();
  using Clock = std::chrono::steady_clock;
  // The longest gap between two ticks of a 10 ms timer. The timer fires only when the event loop
  // gets its turn, so a turn that spends 2 s on rows shows up as a gap of about 2 s and fails the
  // test.
  Clock::duration longest{};
  Clock::time_point last = Clock::now();
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    // Gaps before the first row do not count, which leaves out the time the recorder takes to
    // start.
    if (list->topLevelItemCount() > 0) longest = std::max(longest, now - last);
    last = now;
  });
  tick.start(10);
  ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == kLines; }, 50000))
      << list->topLevelItemCount() << " rows";
  // A generous bound for a loaded machine; applying the whole backlog in one
  // turn, or visiting every row per line, takes many seconds.
  EXPECT_LT(longest, std::chrono::milliseconds(1500));
  // Samples the start, middle and end for order: row 9999 must hold "Track 10000".
  for (int row : {0, 9999, kLines - 1}) {
    EXPECT_EQ(list->topLevelItem(row)->text(1), QString("Track %1").arg(row + 1));
  }
  const int bounds[3][2] = {{50, 80}, {200, 300}, {30, 40}};
  for (int col = 0; col < 3; ++col) {
    EXPECT_GE(list->columnWidth(col), bounds[col][0]) << col;
    EXPECT_LE(list->columnWidth(col), bounds[col][1]) << col;
  }
  QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  EXPECT_EQ(Caption(), "Start");
}

TEST_F(WindowTest, TerminationSignalClosesTheWindowAndStopsTheRecorder) {
  int error = 0;
  std::unique_ptr<ProcessSignals> process_signals = ProcessSignals::Install(&error);
  ASSERT_TRUE(process_signals) << error;
  Make({"-name", "First"});
  form->WatchProcessSignals(*process_signals);
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return folder->Runs().size() == 1; }));
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  // The close comes from the watch callback in a later turn of the event loop, hence the wait.
  ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }, 2000));
  form.reset();  // the program's end: the recorder goes with the window
  EXPECT_TRUE(ProcessGone(folder->Runs()[0].pid));
}

TEST_F(WindowTest, FailedStartShowsANonModalReportAndWritesItToStandardError) {
  Make({"-x"}, RecorderFolder::Recorder::kNone);
  // Capture begins before show() because the failed start is reported during the show event.
  // ReportError flushes standard error, so the line is complete when the capture ends.
  testing::internal::CaptureStderr();
  form->show();
  const std::string err = testing::internal::GetCapturedStderr();
  // The offscreen platform may add notes of its own after it.
  const char* const text = "Failed to execute  -x  : 2 (No such file or directory)";
  EXPECT_THAT(err, ::testing::StartsWith(std::string(text) + "\n"));
  // Found while still hidden: ReportError creates the box at once and holds it in pending_reports_
  // until the window is exposed.
  auto* box = form->findChild<QMessageBox*>("ErrorReport");
  ASSERT_NE(box, nullptr);
  // Shown once the window is on screen, so that it is not hidden behind it.
  ASSERT_TRUE(WaitUntil([&] { return box->isVisible(); }, 2000));
  EXPECT_TRUE(form->windowHandle()->isExposed());
  EXPECT_EQ(box->parentWidget(), form.get());
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  EXPECT_EQ(box->text(), text);
  EXPECT_EQ(Caption(), "Start");
}

TEST_F(WindowTest, NoParametersClosesTheWindow) {
  Make({});
  form->show();
  // CloseWindow queues its close(), so the window disappears only after show() has returned and
  // the event loop turns.
  EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }, 2000));
  EXPECT_TRUE(folder->Runs().empty());
}

}  // namespace
}  // namespace tapewell
