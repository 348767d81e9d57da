/*
 * Sets up a temporary folder with the chosen kind of recorder in it, reads back the log that a run
 * leaves there, and writes reload files for the program to find. The log is parsed afresh on each
 * call, so a test can poll it while the recorder is still running. The free functions ask the
 * system whether a process has ended.
 */
#include "tests/recorder_folder.h"

#include <signal.h>
#include <stdlib.h>

#include <QTest>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace tapewell {

RecorderFolder::RecorderFolder(Recorder recorder) {
  std::string pattern = (fs::temp_directory_path() / "tapewell-test-XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so it needs the string's own buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = fs::canonical(pattern).string() + "/";
  const fs::path record = fs::path(path_) / "record";
  switch (recorder) {
    case Recorder::kStandIn:
      fs::create_symlink(TAPEWELL_STAND_IN, record);
      break;
    case Recorder::kNotExecutable:
      std::ofstream(record) << "not a program\n";
      fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
      break;
    case Recorder::kNone:
      break;
  }
}

RecorderFolder::~RecorderFolder() {
  // With an error code remove_all does not throw, which would end the program from a destructor.
  // It removes the "record" link, not its target.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<LoggedRun> RecorderFolder::Runs() const {
  std::vector<LoggedRun> runs;
  std::ifstream log(path_ + "record-log.txt");
  std::string line;
  while (std::getline(log, line)) {
    if (line.rfind("run ", 0) == 0) {
      LoggedRun run;
      std::istringstream fields(line.substr(4));
      std::string field;
      while (fields >> field) {
        const auto eq = field.find('=');
        const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
        if (key == "pid") run.pid = std::stoi(value);
        if (key == "session_leader") run.session_leader = value == "1";
        if (key == "tty") run.has_tty = value != "none";
      }
      // The folder may hold blanks, which split it above, so it is cut from the whole line and has
      // to be the last field: "run pid=7 cwd=/tmp/a b" gives "/tmp/a b".
      run.cwd = line.substr(line.find(" cwd=") + 5);
      runs.push_back(run);
    } else if (line.rfind("arg ", 0) == 0 && !runs.empty()) {
      runs.back().args.push_back(line.substr(4));
    }
  }
  return runs;
}

std::vector<int> RecorderFolder::ChildPids() const {
  std::vector<int> pids;
  std::ifstream log(path_ + "record-log.txt");
  std::string line;
  while (std::getline(log, line)) {
    if (line.rfind("child pid=", 0) == 0) pids.push_back(std::stoi(line.substr(10)));
  }
  return pids;
}

void RecorderFolder::WriteDataFile(std::string_view params) const {
  const auto n = static_cast<std::uint32_t>(params.size());
  std::string bytes;
  // The length goes out as four bytes, lowest first, whatever the host's byte order: 300 bytes of
  // parameters give 2C 01 00 00.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  bytes.append(params);
  WriteRawDataFile(bytes);
}

void RecorderFolder::WriteRawDataFile(std::string_view bytes) const {
  std::ofstream(data_file(), std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool RecorderFolder::DataFileExists() const {
  return fs::exists(data_file());
}

bool ProcessGone(int pid) {
  // Signal 0 only probes. Other errors, such as EPERM, mean that the process exists.
  return kill(pid, 0) != 0 && errno == ESRCH;
}

bool ProcessEnded(int pid) {
  if (ProcessGone(pid)) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const auto close = text.rfind(')');  // the name may hold blanks and brackets
  // No text and no open file means that the process vanished after the probe above. An opened but
  // empty file counts as running, and a later poll settles it.
  if (close == std::string::npos) return !stat.is_open();
  return close + 2 < text.size() && text[close + 2] == 'Z';
}

bool WaitProcessEnded(int pid, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (ProcessEnded(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more look after the last sleep; with `ms` at 0 it is the only one.
  return ProcessEnded(pid);
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
  return QTest::qWaitFor(done, ms);
}

}  // namespace tapewell
