// Error boxes on a real X server with a window manager: they must come up
// above the window they belong to, not hidden behind it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QWindow>
#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/recorder_folder.h"
#include "tests/x11_display.h"
#include "ui/Unit1.h"

namespace tapewell {
extern X11Display* g_display;
extern std::string g_display_error;
extern bool g_display_missing;

namespace {

// Window ids in an xprop answer, in order ("window id # 0x..., 0x...").
std::vector<unsigned long> WindowIds(const std::string& text) {
  std::vector<unsigned long> ids;
  const std::regex hex("0x[0-9a-fA-F]+");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), hex); it != std::sregex_iterator();
       ++it) {
    ids.push_back(std::stoul(it->str(), nullptr, 16));
  }
  return ids;
}

std::string Hex(unsigned long id) {
  std::ostringstream s;
  s << "0x" << std::hex << id;
  return s.str();
}

class StackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_display == nullptr && g_display_missing) GTEST_SKIP() << g_display_error;
    ASSERT_NE(g_display, nullptr) << g_display_error;
    display = g_display->name();
  }

  std::string X(const std::string& program, const std::vector<std::string>& args) const {
    return RunXClient(display, program, args);
  }

  // The window manager's stacking order of its clients, bottom first.
  std::vector<unsigned long> Stacking() const {
    const std::string answer = X("xprop", {"-root", "-notype", "_NET_CLIENT_LIST_STACKING"});
    return WindowIds(
        answer.substr(answer.find('#') == std::string::npos ? answer.size() : answer.find('#')));
  }

  // Waits, serving the window's events, until `box` is viewable on the X
  // server and the window manager stacks it above `window`.
  bool ComesUpAbove(unsigned long box, unsigned long window, std::string* seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      WaitUntil([] { return false; }, 100);
      const std::string info = X("xwininfo", {"-id", Hex(box)});
      const std::vector<unsigned long> order = Stacking();
      std::ostringstream s;
      s << "box " << Hex(box) << " window " << Hex(window) << "; stacking:";
      for (unsigned long id : order) s << " " << Hex(id);
      s << "; box " << (info.find("IsViewable") != std::string::npos ? "viewable" : "not viewable");
      *seen = s.str();
      const auto at = [&order](unsigned long id) {
        for (std::size_t i = 0; i < order.size(); ++i) {
          if (order[i] == id) return static_cast<long>(i);
        }
        return -1L;
      };
      if (info.find("IsViewable") != std::string::npos && at(window) >= 0 && at(box) > at(window))
        return true;
    }
    return false;
  }

  // The window, shown, for a recorder that is missing: its start fails.
  TForm1& ShowFailingWindow() {
    folder = std::make_unique<RecorderFolder>(RecorderFolder::Recorder::kNone);
    Form1Setup setup;
    setup.program_folder = folder->path();
    setup.args = {"-d", folder->path() + "out"};
    setup.data_file = folder->data_file();
    form = std::make_unique<TForm1>(setup);
    form->show();
    return *form;
  }

  // The error box once Qt shows it, or null.
  QMessageBox* VisibleReport() const {
    QMessageBox* box = nullptr;
    WaitUntil(
        [&] {
          box = form->findChild<QMessageBox*>("ErrorReport");
          return box != nullptr && box->isVisible();
        },
        10000);
    return box != nullptr && box->isVisible() ? box : nullptr;
  }

  void TearDown() override {
    form.reset();
    folder.reset();
  }

  std::string display;
  std::unique_ptr<RecorderFolder> folder;
  std::unique_ptr<TForm1> form;
};

TEST_F(StackingTest, AnErrorAtStartComesUpAboveTheWindowAndBelongsToIt) {
  TForm1& window_form = ShowFailingWindow();
  QMessageBox* box = VisibleReport();
  ASSERT_NE(box, nullptr);
  const unsigned long window = window_form.winId(), report = box->winId();

  std::string seen;
  EXPECT_TRUE(ComesUpAbove(report, window, &seen)) << seen;
  // Transient for the window: the window manager keeps it above the window.
  const std::vector<unsigned long> owner =
      WindowIds(X("xprop", {"-id", Hex(report), "WM_TRANSIENT_FOR"}));
  ASSERT_EQ(owner.size(), 1u) << "no WM_TRANSIENT_FOR on the box";
  EXPECT_EQ(owner[0], window);
  // Seen by name as a user would find them.
  EXPECT_NE(X("xdotool", {"search", "--name", "^Record$"}).find(std::to_string(window)),
            std::string::npos);
  EXPECT_NE(X("xdotool", {"search", "--name", "^Tapewell$"}).find(std::to_string(report)),
            std::string::npos);
}

TEST_F(StackingTest, AnErrorWhileTheWindowIsUpComesUpAboveIt) {
  TForm1& window_form = ShowFailingWindow();
  delete VisibleReport();       // the start's report
  window_form.ReloadMessage();  // no reload file: reported at once
  QMessageBox* box = VisibleReport();
  ASSERT_NE(box, nullptr);
  std::string seen;
  EXPECT_TRUE(ComesUpAbove(box->winId(), window_form.winId(), &seen)) << seen;
}

}  // namespace
}  // namespace tapewell
