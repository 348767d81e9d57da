/*
 * Brings up a private X server with a window manager and runs X clients on it. The constructor
 * works in a fixed order: it looks for the programs, starts Xvfb, reads the display number,
 * exports DISPLAY, starts openbox and polls until openbox announces itself. A step that fails
 * leaves its reason in error_ and ends the constructor, and an empty error_ is what ok() reports
 * as success.
 */
#include "tests/x11_display.h"

#include <stdlib.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace tapewell {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Tries the directories in order and returns the first executable match: with PATH "/a:/b",
// "/a/xprop" comes before "/b/xprop". If PATH is unset, /usr/bin and /bin are searched.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

X11Display::X11Display() {
  const std::string xvfb = FindProgram("Xvfb"), openbox = FindProgram("openbox");
  // The client tools are checked too, before anything starts, so a missing one is not mistaken
  // later for empty output.
  for (const char* tool : {"Xvfb", "openbox", "xprop", "xwininfo", "xdotool"}) {
    if (FindProgram(tool).empty()) {
      error_ = std::string(tool) + " is not installed (scripts/setup.sh installs it)";
      missing_program_ = true;
      return;
    }
  }
  int code = 0;
  // -displayfd: the server picks a free display and writes its number to
  // standard output once it accepts clients.
  server_ = ChildProcess::Start(
      {xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, "/", {}},
      &code);
  if (!server_) {
    error_ = "cannot start Xvfb: error " + std::to_string(code);
    return;
  }
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  // The number may arrive in pieces, and "5" could be the start of "57", so only the line feed
  // completes it.
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    if (server_->HasEnded()) break;
    number += server_->ReadOutput(server_->BytesWaiting());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not report its display within 20 s";
    return;
  }
  name_ = ":" + number.substr(0, number.find('\n'));

  setenv("DISPLAY", name_.c_str(), 1);  // for openbox and the clients
  window_manager_ = ChildProcess::Start({openbox, {"--sm-disable"}, "/", {}}, &code);
  if (!window_manager_) {
    error_ = "cannot start openbox: error " + std::to_string(code);
    return;
  }
  // Running once it has announced itself on the root window.
  const auto wm_deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < wm_deadline) {
    // A client that fails returns an empty string, which counts as not ready yet and leads to
    // another try.
    if (RunXClient(name_, "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
        std::string::npos) {
      return;
    }
    if (window_manager_->HasEnded()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error_ = "openbox did not start within 20 s";
}

X11Display::~X11Display() {
  // The window manager goes first, while its server still runs.
  window_manager_.reset();  // killed and reaped
  server_.reset();
}

std::string RunXClient(const std::string& display, const std::string& program,
                       const std::vector<std::string>& args) {
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(program), list);
  // Also false when the program could not be started, so that case returns empty as well.
  if (!p.waitForFinished(10000)) {
    p.kill();
    // Lets the killed process finish before p is destroyed.
    p.waitForFinished(1000);
    return {};
  }
  return p.readAllStandardOutput().toStdString();
}

}  // namespace tapewell
