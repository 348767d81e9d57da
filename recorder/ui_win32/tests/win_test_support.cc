#include "win_test_support.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/wide_text_win.h"

namespace tapewell {
namespace {

// A Unix path of the build (as CMake knows it) seen from Wine, or a
// Windows path as it is.
std::string AsWindowsPath(std::string path) {
  // For example, "/build/record.exe" becomes "Z:\build\record.exe", while "C:/x" only has its
  // slash turned.
  if (!path.empty() && path.front() == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::wstring Wide(const std::string& s) {
  return Utf8ToWide(s);
}

}  // namespace

std::string StandInPath() {
  return AsWindowsPath(TAPEWELL_WIN_STAND_IN);
}

std::string TapewellPath() {
  return AsWindowsPath(TAPEWELL_WIN_EXE);
}

std::string HelperPath(const char* file_name) {
  return AsWindowsPath(std::string(TAPEWELL_WIN_TEST_DIR) + "/" + file_name);
}

TestFolder::TestFolder(Recorder recorder) {
  wchar_t temp[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, temp) == 0) throw std::runtime_error("GetTempPathW failed");
  // The counter is shared by all folders of this process and the process id separates parallel
  // test programs, so names do not collide within a run.
  static std::atomic<int> counter{0};
  for (int attempt = 0;; ++attempt) {
    const std::wstring candidate = std::wstring(temp) + L"tapewell-test-" +
                                   std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(counter++);
    // Creation fails when the name is already taken, so a folder left by an earlier process with
    // the same id is passed over and the next number is tried.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      // The closing backslash is relied on wherever a file name is simply appended to path_.
      path_ = WideToUtf8(candidate) + "\\";
      break;
    }
    if (attempt > 100) throw std::runtime_error("cannot create a test folder");
  }
  if (recorder == Recorder::kStandIn &&
      !CopyFileW(Wide(StandInPath()).c_str(), Wide(path_ + "record.exe").c_str(), FALSE)) {
    throw std::runtime_error("cannot copy the stand-in recorder from " + StandInPath());
  }
}

// Removes the files directly in the folder, then the folder itself, and gives up silently after 20
// rounds of 50 ms, about a second.
TestFolder::~TestFolder() {
  // The recorder may still be going away; a few tries.
  for (int attempt = 0; attempt < 20; ++attempt) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(path_ + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        // This also passes over the "." and ".." entries that the search returns.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
          DeleteFileW(Wide(path_ + WideToUtf8(found.cFileName)).c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    // Removal fails while a file is left or the folder is still in use, which is what leads to
    // another round.
    if (RemoveDirectoryW(Wide(path_).c_str())) return;
    Sleep(50);
  }
}

// A "run" line opens a new entry, and the lines after it fill the newest one. A log that does not
// exist yet gives an empty list.
std::vector<LoggedRun> TestFolder::Runs() const {
  std::vector<LoggedRun> runs;
  std::ifstream log(std::filesystem::path(Wide(path_ + "record-log.txt")));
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
        if (key == "console") run.has_console = value != "none";
        if (key == "streams") run.streams = value;
      }
      // Taken from the whole line, since splitting at blanks would cut a folder such as "C:\Music
      // Box" after "Music".
      run.cwd = line.substr(line.find(" cwd=") + 5);
      runs.push_back(run);
    } else if (runs.empty()) {
      // Without a run to attach to, back() on the empty list would be undefined.
      continue;
    } else if (line.rfind("cmd ", 0) == 0) {
      runs.back().command_line = line.substr(4);
    } else if (line.rfind("arg ", 0) == 0) {
      runs.back().args.push_back(line.substr(4));
    } else if (line.rfind("child pid=", 0) == 0) {
      runs.back().child_pid = std::stoi(line.substr(10));
    }
  }
  return runs;
}

void TestFolder::WriteDataFile(std::string_view params) const {
  const auto n = static_cast<std::uint32_t>(params.size());
  std::string bytes;
  // The length goes first, as four bytes with the lowest first: the 12 characters of "-name Again
  // " give 0C 00 00 00.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  bytes.append(params);
  WriteRawDataFile(bytes);
}

void TestFolder::WriteRawDataFile(std::string_view bytes) const {
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // caller posts the reload message. Binary mode keeps line-end bytes unchanged.
  std::ofstream(std::filesystem::path(Wide(data_file())), std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool TestFolder::DataFileExists() const {
  return GetFileAttributesW(Wide(data_file()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(ms);
  while (true) {
    // One message at a time: under a flood the queue need never be empty.
    MSG message;
    const bool got = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0;
    if (got) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Checked after each message and at least once, even when `ms` is 0.
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    if (got) continue;  // the queue may hold more
    // Sleeps at most 10 ms, because a condition may depend on a file, a process or another thread,
    // none of which puts a message in this queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE,
                              static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10)),
                              QS_ALLINPUT);
  }
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

// Blocks for up to `wait_ms` without dispatching messages; the default of 0 only looks.
bool ProcessGone(int pid, int wait_ms) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;
  const bool gone = WaitForSingleObject(process, static_cast<DWORD>(wait_ms)) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

long ExitCodeOf(int pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return -1;
  DWORD code = 0;
  const BOOL ok = GetExitCodeProcess(process, &code);
  CloseHandle(process);
  // A process that is still running reports STILL_ACTIVE, which is turned into -1 like a failed
  // query.
  return ok && code != STILL_ACTIVE ? static_cast<long>(code) : -1;
}

bool PostFromOtherProgram(HWND window, UINT message, int count) {
  const std::string exe = HelperPath("post_message.exe");
  // The handle travels as a decimal number. The string must be writable, as CreateProcessW may
  // change its command line in place.
  std::wstring line = L"post_message.exe " +
                      std::to_wstring(reinterpret_cast<std::uintptr_t>(window)) + L" " +
                      std::to_wstring(message) + L" " + std::to_wstring(count);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(Wide(exe).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  // Keeps serving our own messages meanwhile; a loaded machine may take
  // seconds to start a Wine process.
  const bool ended =
      PumpUntil([&] { return WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0; }, 30000);
  // Starts as a failure, so a query that fails is not taken for success.
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return ended && code == 0;
}

// The thread starts in this initializer list and uses the other members at once, so thread_ must
// stay the last one declared.
BoxCatcher::BoxCatcher(HWND owner, std::function<void()> while_open)
    : owner_(owner), while_open_(std::move(while_open)), thread_([this] { Loop(); }) {}

BoxCatcher::~BoxCatcher() {
  stop_.store(true);
  // Waits for the current round of Loop to finish, including a `while_open` call in progress.
  thread_.join();
}

std::vector<std::string> BoxCatcher::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_;
}

namespace {

struct BoxSearch {
  HWND owner;
  HWND found = nullptr;
};

BOOL CALLBACK FindOwnedBox(HWND window, LPARAM context) {
  auto* s = reinterpret_cast<BoxSearch*>(context);
  wchar_t kind[32] = L"";
  GetClassNameW(window, kind, 32);
  // "#32770" is the system's window class for dialogs, message boxes included. A box not yet
  // visible is left for a later round.
  if (std::wstring(kind) == L"#32770" && GetWindow(window, GW_OWNER) == s->owner &&
      IsWindowVisible(window)) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void BoxCatcher::Loop() {
  HWND last = nullptr;  // the box taken down last, which may still be closing
  while (!stop_.load()) {
    BoxSearch search{owner_};
    EnumWindows(&FindOwnedBox, reinterpret_cast<LPARAM>(&search));
    // The same handle again means the same box, so its text is not recorded a second time.
    if (search.found != nullptr && search.found == last) {
      // A busy window's thread has not closed it yet: asked again, not
      // taken down twice.
      PostMessageW(search.found, WM_COMMAND, IDOK, 0);
    } else if (search.found != nullptr) {
      last = search.found;
      // The report is the box's static text that is not its icon.
      std::string text;
      for (HWND child = GetWindow(search.found, GW_CHILD); child != nullptr;
           child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t kind[32] = L"";
        GetClassNameW(child, kind, 32);
        if (std::wstring(kind) != L"Static") continue;
        wchar_t buffer[4096] = L"";
        GetWindowTextW(child, buffer, 4096);
        if (buffer[0] != L'\0') text = WideToUtf8(buffer);
      }
      {
        // The lock ends before `while_open` runs, so that callback may itself call Texts().
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
      }
      if (while_open_) while_open_();
      PostMessageW(search.found, WM_COMMAND, IDOK, 0);
      // Gives the box up to a second to close; if it is still there, `last` keeps its handle and
      // the next round posts OK again.
      for (int i = 0; i < 100 && IsWindow(search.found); ++i) Sleep(10);
      if (!IsWindow(last)) last = nullptr;  // its handle may come back for a new box
    }
    Sleep(20);
  }
}

}  // namespace tapewell
