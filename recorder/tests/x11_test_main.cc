// Test main for the tests that need a real X server with a window manager:
// starts Xvfb and openbox and runs Qt on them through xcb.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <memory>

#include "tests/x11_display.h"

namespace tapewell {
X11Display* g_display = nullptr;  // for the tests; null when none could start
std::string g_display_error;
bool g_display_missing = false;  // null because a program is not installed
}  // namespace tapewell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
  auto display = std::make_unique<tapewell::X11Display>();
  if (!display->ok()) {
    tapewell::g_display_error = display->error();
    tapewell::g_display_missing = display->missing_program();
    std::fprintf(stderr, "no X server for these tests: %s\n", display->error().c_str());
    // Qt still needs a platform to start on; every test then skips.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else {
    tapewell::g_display = display.get();
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  int result;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  display.reset();
  return result;
}
