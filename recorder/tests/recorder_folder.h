// A throw-away copy of Tapewell's folder for the tests: the stand-in
// recorder as "record" (or no recorder), its log and the reload file.
#ifndef TAPEWELL_TESTS_RECORDER_FOLDER_H_
#define TAPEWELL_TESTS_RECORDER_FOLDER_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tapewell {

// One start of the stand-in, as it logged it.
struct LoggedRun {
  int pid = 0;
  bool session_leader = false;
  bool has_tty = true;
  std::string cwd;
  std::vector<std::string> args;
};

class RecorderFolder {
 public:
  enum class Recorder { kStandIn, kNone, kNotExecutable };
  explicit RecorderFolder(Recorder recorder = Recorder::kStandIn);
  ~RecorderFolder();
  RecorderFolder(const RecorderFolder&) = delete;
  RecorderFolder& operator=(const RecorderFolder&) = delete;

  // Absolute, canonical, ending with "/".
  const std::string& path() const { return path_; }
  std::string data_file() const { return path_ + "data.dat"; }

  std::vector<LoggedRun> Runs() const;
  // The processes the stand-in started with "-child", as they logged them.
  std::vector<int> ChildPids() const;
  // Writes data.dat with a correct length field.
  void WriteDataFile(std::string_view params) const;
  void WriteRawDataFile(std::string_view bytes) const;
  bool DataFileExists() const;

 private:
  std::string path_;
};

// True when the process is gone and reaped (a zombie would still answer).
bool ProcessGone(int pid);
// True when the process no longer runs: gone, or a zombie that whoever
// adopted it has not reaped yet.
bool ProcessEnded(int pid);
// Waits up to `ms` for ProcessEnded(pid) without running the event loop.
bool WaitProcessEnded(int pid, int ms);

// Processes Qt events until `done` holds or `ms` pass; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000);

}  // namespace tapewell

#endif  // TAPEWELL_TESTS_RECORDER_FOLDER_H_
