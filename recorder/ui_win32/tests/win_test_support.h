// Test helpers on Windows: a throw-away copy of Tapewell's folder with the
// stand-in recorder as "record.exe", its log, the reload file, a message
// pump, and a catcher for the window's message boxes.
#ifndef TAPEWELL_UI_WIN32_TESTS_WIN_TEST_SUPPORT_H_
#define TAPEWELL_UI_WIN32_TESTS_WIN_TEST_SUPPORT_H_

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tapewell {

// One start of the stand-in, as it logged it.
struct LoggedRun {
  int pid = 0;
  bool has_console = true;
  std::string streams;  // standard input, output, error: "pipe,pipe,pipe" when redirected
  std::string cwd;
  std::string command_line;
  std::vector<std::string> args;
  int child_pid = 0;  // with -child: the process it started
};

class TestFolder {
 public:
  enum class Recorder { kStandIn, kNone };
  explicit TestFolder(Recorder recorder = Recorder::kStandIn);
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // Absolute, ending with "\" (UTF-8).
  const std::string& path() const { return path_; }
  std::string data_file() const { return path_ + "data.dat"; }

  std::vector<LoggedRun> Runs() const;
  // Writes data.dat with a correct length field.
  void WriteDataFile(std::string_view params) const;
  void WriteRawDataFile(std::string_view bytes) const;
  bool DataFileExists() const;

 private:
  std::string path_;
};

// The stand-in's path as a Windows path.
std::string StandInPath();
// The Tapewell.exe of this build, as a Windows path.
std::string TapewellPath();
// A helper program of the tests, by its file name, as a Windows path.
std::string HelperPath(const char* file_name);

// Dispatches the thread's messages until `done` holds or `ms` pass. The
// default is generous: a loaded machine may take seconds to start a Wine
// process, and a wait that holds returns at once.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000);
// Dispatches messages for `ms`.
void PumpFor(int ms);

// True when the process has ended (or never existed).
bool ProcessGone(int pid, int wait_ms = 0);
// The exit code of an ended process, or -1.
long ExitCodeOf(int pid);

// Runs post_message.exe, another program, which posts `message` to `window`
// `count` times in a row; waits for it to end.
bool PostFromOtherProgram(HWND window, UINT message, int count = 1);

// Watches, on a thread of its own, for message boxes owned by `owner`; takes
// down each one's text, calls `while_open` (on that thread) and closes the
// box with OK.
class BoxCatcher {
 public:
  explicit BoxCatcher(HWND owner, std::function<void()> while_open = nullptr);
  ~BoxCatcher();
  std::vector<std::string> Texts() const;

 private:
  void Loop();
  const HWND owner_;
  const std::function<void()> while_open_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  std::thread thread_;
};

}  // namespace tapewell

#endif  // TAPEWELL_UI_WIN32_TESTS_WIN_TEST_SUPPORT_H_
