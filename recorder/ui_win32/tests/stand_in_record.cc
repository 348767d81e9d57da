// A stand-in for the console stream recorder on Windows, built for the tests
// and placed as "record.exe" in a test copy of Tapewell's folder. It prints
// the four information lines and track lines as a Windows console program
// does (information lines end with CR LF, status lines with CR), and appends
// what it was started with to "record-log.txt" in its working folder:
//   run pid=<pid> console=<none|yes> streams=<in>,<out>,<err> cwd=<folder>
//                            (each stream: pipe, file, char, none or other)
//   cmd <the whole command line>
//   arg <argument>            (one line per argument after the program name)
//   end
// Options (all optional):
//   -d <folder>      accepted and only logged
//   -name <text>     the stream name (default "Stand-in Radio")
//   -tracks <n>      number of track lines after the information (default 2)
//   -step <ms>       pause before each track line (default 100)
//   -noise <bytes>   writes that much to standard error before anything else
//   -burst <n>       after the tracks, writes n more track lines in one piece
//   -flood           then writes 200 track lines every 10 ms until killed
//   -exit            ends after the output instead of waiting to be killed
//   -child           starts a copy of itself that only waits (its pid is logged
//                    as "child pid=<pid>")
// It never runs longer than 30 s, so a failed test leaves nothing behind.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void WriteAll(HANDLE to, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    if (!WriteFile(to, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) ||
        n == 0) {
      return;
    }
    done += n;
  }
}

// What a standard stream of this process is connected to.
const char* StreamKind(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return "none";
  switch (GetFileType(h)) {
    case FILE_TYPE_PIPE:
      return "pipe";
    case FILE_TYPE_DISK:
      return "file";
    case FILE_TYPE_CHAR:
      return "char";
    default:
      return "other";
  }
}

void Log(const std::string& entry) {
  HANDLE log = CreateFileW(L"record-log.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  WriteAll(log, entry);  // one write, so runs never interleave
  CloseHandle(log);
}

std::string TrackLine(const std::string& status, int track, int kb) {
  return "[" + status + "] Track " + std::to_string(track) + " [ " + std::to_string(kb) + "kb]\r";
}

}  // namespace

int main(int argc, char** argv) {
  wchar_t cwd[MAX_PATH] = L"?";
  GetCurrentDirectoryW(MAX_PATH, cwd);
  std::string entry = "run pid=" + std::to_string(GetCurrentProcessId()) +
                      " console=" + (GetConsoleWindow() != nullptr ? "yes" : "none") +
                      " streams=" + StreamKind(STD_INPUT_HANDLE) + "," +
                      StreamKind(STD_OUTPUT_HANDLE) + "," + StreamKind(STD_ERROR_HANDLE) +
                      " cwd=" + Utf8(cwd) + "\n";
  entry += "cmd " + Utf8(GetCommandLineW()) + "\n";
  for (int i = 1; i < argc; ++i) entry += std::string("arg ") + argv[i] + "\n";
  entry += "end\n";

  std::string name = "Stand-in Radio";
  int tracks = 2, step = 100, noise = 0, burst = 0;
  bool end = false, child = false, waiter = false, flood = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "-name" && has_value)
      name = argv[++i];
    else if (a == "-tracks" && has_value)
      tracks = std::atoi(argv[++i]);
    else if (a == "-step" && has_value)
      step = std::atoi(argv[++i]);
    else if (a == "-noise" && has_value)
      noise = std::atoi(argv[++i]);
    else if (a == "-d" && has_value)
      ++i;
    else if (a == "-burst" && has_value)
      burst = std::atoi(argv[++i]);
    else if (a == "-flood")
      flood = true;
    else if (a == "-exit")
      end = true;
    else if (a == "-child")
      child = true;
    else if (a == "-waiter")
      waiter = true;
  }
  if (waiter) {
    Sleep(30000);
    return 0;
  }
  if (child) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"record.exe -waiter";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                       nullptr, &startup, &info)) {
      entry += "child pid=" + std::to_string(info.dwProcessId) + "\n";
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
  }
  Log(entry);

  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // Standard error first: a Tapewell that does not drain it blocks us here.
  if (noise > 0)
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), std::string(static_cast<std::size_t>(noise), 'e'));

  WriteAll(out, "Connecting to the stream...\r\n");
  WriteAll(out, "stream: " + name + "\r\n");
  WriteAll(out, "server name: Stand-in Server\r\n");
  WriteAll(out, "declared bitrate: 128\r\n");
  WriteAll(out, "meta interval: 16000\r\n");
  for (int t = 1; t <= tracks; ++t) {
    Sleep(static_cast<DWORD>(step));
    WriteAll(out, TrackLine("saving", t, 100 * t));
  }
  int next = tracks + 1;
  std::string piece;
  for (int b = 0; b < burst; ++b) piece += TrackLine("saving", next++, 1);
  WriteAll(out, piece);
  for (int waited = 0; flood && waited < 30000; waited += 10) {
    piece.clear();
    for (int b = 0; b < 200; ++b) piece += TrackLine("saving", next++, 1);
    WriteAll(out, piece);
    Sleep(10);
  }
  if (end || flood) return 0;
  Sleep(30000);
  return 0;
}
