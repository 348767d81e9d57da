// A real X server for the tests: Xvfb on a free display with the openbox
// window manager, both ending with the test process.
#ifndef TAPEWELL_TESTS_X11_DISPLAY_H_
#define TAPEWELL_TESTS_X11_DISPLAY_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace tapewell {

class X11Display {
 public:
  // Starts Xvfb and openbox and waits until the window manager runs. On
  // failure, ok() is false and error() says why (a missing program included).
  X11Display();
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  bool ok() const { return error_.empty(); }
  // Not ok because a program is not installed (rather than failing).
  bool missing_program() const { return missing_program_; }
  const std::string& error() const { return error_; }
  // For example ":5".
  const std::string& name() const { return name_; }

 private:
  std::string error_;
  bool missing_program_ = false;
  std::string name_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> window_manager_;
};

// Runs an X client (xprop, xwininfo, xdotool) on `display` and returns its
// standard output; empty when it fails or takes longer than 10 s.
std::string RunXClient(const std::string& display, const std::string& program,
                       const std::vector<std::string>& args);

// The program's full path on PATH, or empty.
std::string FindProgram(const std::string& name);

}  // namespace tapewell

#endif  // TAPEWELL_TESTS_X11_DISPLAY_H_
