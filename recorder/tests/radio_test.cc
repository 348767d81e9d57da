// Tapewell with the real recorder: streamripper behind a "record" wrapper
// that execs it, recording a stream that icecast2 serves on loopback, fed by
// ezstream (tests/local_radio.sh). About 20 seconds of recording.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/recorder_folder.h"
#include "tests/x11_display.h"
#include "ui/Unit1.h"

namespace tapewell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A process as /proc tells it.
struct ProcessInfo {
  int pid = 0;
  int parent = 0;
  int group = 0;
  char state = '?';
  std::string name;
};

std::vector<ProcessInfo> Processes() {
  std::vector<ProcessInfo> all;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    ProcessInfo p;
    p.pid = std::stoi(pid);
    p.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    rest >> p.state >> p.parent >> p.group;
    all.push_back(p);
  }
  return all;
}

// Our recorders: streamripper processes started by this test process.
std::vector<int> OurRecorders() {
  std::vector<int> pids;
  for (const ProcessInfo& p : Processes()) {
    if (p.parent == getpid() && p.name == "streamripper" && p.state != 'Z') pids.push_back(p.pid);
  }
  return pids;
}

// Live processes of a process group.
std::vector<int> GroupMembers(int group) {
  std::vector<int> pids;
  for (const ProcessInfo& p : Processes()) {
    if (p.group == group && p.state != 'Z') pids.push_back(p.pid);
  }
  return pids;
}

std::string RunShell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  return out;
}

// The size in bytes of a size text such as "[  173kb]" or " 1,2mb".
long long SizeBytes(const std::string& text) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("([0-9]+)([kmg]?b)"))) return -1;
  long long n = std::stoll(m[1].str());
  if (m[2] == "kb") n *= 1024;
  if (m[2] == "mb") n *= 1024 * 1024;
  return n;
}

class RealRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool :
         {"streamripper", "icecast2", "ezstream", "lame", "sox", "curl", "python3"}) {
      if (FindProgram(tool).empty()) {
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
      }
    }
    folder = std::make_unique<RecorderFolder>(RecorderFolder::Recorder::kNone);
    // The wrapper a user puts beside Tapewell.
    std::ofstream(folder->path() + "record") << "#!/bin/sh\nexec streamripper \"$@\"\n";
    fs::permissions(folder->path() + "record", fs::perms::owner_all);
    radio = folder->path() + "radio";
    const std::string answer = RunShell(std::string(TAPEWELL_LOCAL_RADIO) + " start " + radio +
                                        " " + std::to_string(getpid()) + " 2>&1");
    url = answer.substr(0, answer.find('\n'));
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << answer;
  }

  void TearDown() override {
    form.reset();
    if (!radio.empty()) RunShell(std::string(TAPEWELL_LOCAL_RADIO) + " stop " + radio);
    folder.reset();
  }

  template <typename W>
  W* Child(const char* name) const {
    return form->findChild<W*>(QString::fromLatin1(name));
  }
  std::string Text(const char* edit) const { return Child<QLineEdit>(edit)->text().toStdString(); }

  std::unique_ptr<RecorderFolder> folder;
  std::string radio, url;
  std::unique_ptr<TForm1> form;
};

TEST_F(RealRecorderTest, RecordsALocalStreamAndLeavesNoRecorderBehind) {
  const std::string out = folder->path() + "out";
  Form1Setup setup;
  setup.program_folder = folder->path();
  // The URL first, as the recorder wants it. The station's tracks are short
  // and have no silence to split at, so the recorder splits at each title.
  setup.args = {url, "-d", out, "--xs-none"};
  setup.data_file = folder->data_file();
  form = std::make_unique<TForm1>(setup);
  form->show();
  QTreeWidget* list = Child<QTreeWidget>("ListView1");
  QLabel* size = Child<QLabel>("SizeL");

  // About 20 seconds of recording; the size label is sampled meanwhile.
  std::vector<long long> sizes;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    WaitUntil([] { return false; }, 250);
    sizes.push_back(SizeBytes(size->text().toStdString()));
  }
  EXPECT_EQ(Child<QPushButton>("Button1")->text(), "Stop");
  EXPECT_EQ(Text("Edit2"), "Tapewell Loopback Radio");
  EXPECT_EQ(Text("Edit3").rfind("Icecast", 0), 0u) << Text("Edit3");
  EXPECT_EQ(Text("Edit4"), "128");
  EXPECT_EQ(Text("Edit5"), "16000");

  std::set<std::string> names;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    names.insert(list->topLevelItem(i)->text(1).toStdString());
  }
  const std::regex track("Loopback - Demo Track [0-9]");
  int tracks = 0;
  for (const std::string& n : names) tracks += std::regex_match(n, track) ? 1 : 0;
  EXPECT_GE(tracks, 2) << "rows: " << list->topLevelItemCount();
  std::printf("%d rows, %d of them tracks of the station; size label %s\n",
              list->topLevelItemCount(), tracks, size->text().toStdString().c_str());

  // The recorder pads its sizes ("[   64kb]"): each Size cell shows the size
  // without the padding, right-aligned, the recorder's text as its tooltip.
  int padded = 0;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    const std::string stored = item->toolTip(2).toStdString();
    const std::size_t first = stored.find_first_not_of(' ');
    EXPECT_EQ(item->text(2).toStdString(),
              first == std::string::npos ? std::string() : stored.substr(first))
        << "row " << i << ", stored \"" << stored << "\"";
    EXPECT_EQ(item->textAlignment(2), int(Qt::AlignRight | Qt::AlignVCenter)) << "row " << i;
    padded += stored.rfind("  ", 0) == 0 ? 1 : 0;
  }
  EXPECT_GE(padded, 1) << "no size padded with blanks";

  bool grew = false;
  for (std::size_t i = 1; i < sizes.size(); ++i)
    grew = grew || (sizes[i - 1] >= 0 && sizes[i] > sizes[i - 1]);
  EXPECT_TRUE(grew) << "the size label never grew";

  int files = 0;
  for (const auto& f : fs::recursive_directory_iterator(out)) {
    files += f.is_regular_file() && f.file_size() > 0 && f.path().extension() == ".mp3";
  }
  EXPECT_GE(files, 1) << "nothing recorded in " << out;

  // Stop ends the recorder and its process group.
  const std::vector<int> running = OurRecorders();
  ASSERT_EQ(running.size(), 1u);
  QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  EXPECT_EQ(Child<QPushButton>("Button1")->text(), "Start");
  EXPECT_TRUE(WaitProcessEnded(running[0], 2000));
  EXPECT_TRUE(GroupMembers(running[0]).empty());

  // Started again, then the window closes: no recorder is left.
  QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([] { return OurRecorders().size() == 1; }, 5000));
  const int second = OurRecorders()[0];
  form->close();
  form.reset();
  EXPECT_TRUE(WaitProcessEnded(second, 2000));
  EXPECT_TRUE(GroupMembers(second).empty());
  EXPECT_TRUE(OurRecorders().empty());
}

// Parameters in the wrong order ("-d" before the URL): the recorder ends at
// once, and the report shows what it said on its standard error.
TEST(RealRecorder, ParametersItRefusesAreReportedInItsOwnWords) {
  if (FindProgram("streamripper").empty()) {
    GTEST_SKIP() << "streamripper is not installed (scripts/setup.sh installs it)";
  }
  RecorderFolder folder(RecorderFolder::Recorder::kNone);
  std::ofstream(folder.path() + "record") << "#!/bin/sh\nexec streamripper \"$@\"\n";
  fs::permissions(folder.path() + "record", fs::perms::owner_all);
  Form1Setup setup;
  setup.program_folder = folder.path();
  setup.args = {"-d", folder.path() + "out", "http://127.0.0.1:9/never.mp3"};
  setup.data_file = folder.data_file();
  TForm1 form(setup);
  form.show();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        box = form.findChild<QMessageBox*>("ErrorReport");
        return box != nullptr && box->isVisible();
      },
      10000));
  EXPECT_THAT(box->text().toStdString(),
              ::testing::HasSubstr("\n*** The first parameter MUST be the URL\n"));
  EXPECT_EQ(form.findChild<QPushButton*>("Button1")->text(), "Start");
  EXPECT_TRUE(OurRecorders().empty());
}

}  // namespace
}  // namespace tapewell
