// A stand-in for the console stream recorder, built for the tests and placed
// as "record" in a test copy of Tapewell's folder. Like the real recorder on
// POSIX systems it ends its information lines with a line feed and its track
// lines with a carriage return, on a schedule,
// and appends what it was started with to "record-log.txt" in its working
// directory:
//   run pid=<pid> session_leader=<0|1> tty=<none|yes> cwd=<dir>
//   arg <argument>            (one line per argument after the program name)
//   end
// Options (all optional):
//   -d <dir>         accepted and only logged
//   -name <text>     the stream name (default "Stand-in Radio")
//   -tracks <n>      number of track lines after the information (default 2)
//   -step <ms>       pause before each track line (default 100)
//   -split           writes the first track line in two pieces 1.3 s apart
//   -noise <bytes>   writes that much to standard error before anything else
//   -last            after the tracks, waits 1 s, writes one more track line
//                    and ends at once
//   -exit            ends after the output instead of waiting to be killed
//   -quiet           prints nothing at all (and waits to be killed)
//   -child           starts a child process of its own first, which logs
//                    "child pid=<pid>" and sleeps like its parent
//   -flood <n>       after the information, writes n track lines with
//                    distinct names as fast as the pipe takes them
//   -fail <words>    writes the remaining arguments, joined by blanks, and a
//                    line feed to standard error and ends at once with exit
//                    status 2
// It never runs longer than 30 s, so a failed test leaves nothing behind.

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Log(int argc, char** argv) {
  char cwd[PATH_MAX] = "?";
  if (getcwd(cwd, sizeof cwd) == nullptr) std::strcpy(cwd, "?");
  const int tty = open("/dev/tty", O_RDONLY | O_CLOEXEC);
  std::string entry = "run pid=" + std::to_string(getpid()) +
                      " session_leader=" + (getsid(0) == getpid() ? "1" : "0") +
                      " tty=" + (tty >= 0 ? "yes" : "none") + " cwd=" + cwd + "\n";
  if (tty >= 0) close(tty);
  for (int i = 1; i < argc; ++i) entry += std::string("arg ") + argv[i] + "\n";
  entry += "end\n";
  const int fd = open("record-log.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    WriteAll(fd, entry);  // one write, so runs never interleave
    close(fd);
  }
}

std::string TrackLine(const std::string& status, int track, int kb) {
  return "[" + status + "] Track " + std::to_string(track) + " [ " + std::to_string(kb) + "kb]\r";
}

void LogChild() {
  const std::string entry = "child pid=" + std::to_string(getpid()) + "\n";
  const int fd = open("record-log.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    WriteAll(fd, entry);
    close(fd);
  }
}

void SleepOut() {
  for (int waited = 0; waited < 30000; waited += 100) Sleep(100);
}

}  // namespace

int main(int argc, char** argv) {
  Log(argc, argv);
  std::string name = "Stand-in Radio";
  int tracks = 2, step = 100, noise = 0, flood = 0;
  bool split = false, last = false, end = false, quiet = false, child = false;
  bool fail = false;
  std::string failure;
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
    else if (a == "-split")
      split = true;
    else if (a == "-last")
      last = true;
    else if (a == "-exit")
      end = true;
    else if (a == "-quiet")
      quiet = true;
    else if (a == "-child")
      child = true;
    else if (a == "-flood" && has_value)
      flood = std::atoi(argv[++i]);
    else if (a == "-fail") {
      fail = true;
      for (++i; i < argc; ++i) failure += std::string(failure.empty() ? "" : " ") + argv[i];
    }
  }

  if (fail) {
    WriteAll(2, failure + "\n");
    return 2;
  }
  if (child && fork() == 0) {
    LogChild();
    SleepOut();
    return 0;
  }
  if (quiet) {
    SleepOut();
    return 0;
  }

  // Standard error first: a Tapewell that does not drain it blocks us here.
  if (noise > 0) WriteAll(2, std::string(static_cast<std::size_t>(noise), 'e'));

  WriteAll(1, "Connecting...\n");
  WriteAll(1, "stream: " + name + "\n");
  WriteAll(1, "server name: Stand-in Server\n");
  WriteAll(1, "declared bitrate: 128\n");
  WriteAll(1, "meta interval: 16000\n\n");
  if (flood > 0) {
    std::string lines;
    for (int t = 1; t <= flood; ++t) lines += TrackLine("ripping", t, t % 1000);
    WriteAll(1, lines);
  }
  for (int t = 1; t <= tracks; ++t) {
    Sleep(step);
    const std::string line = TrackLine("saving", t, 100 * t);
    if (split && t == 1) {
      const std::size_t half = line.size() / 2;
      WriteAll(1, line.substr(0, half));
      Sleep(1300);  // at least two polls of the reader see only the first half
      WriteAll(1, line.substr(half));
    } else {
      WriteAll(1, line);
    }
  }
  if (last) {
    Sleep(1000);
    WriteAll(1, TrackLine("done", tracks + 1, 999));
    return 0;  // at once: the line is still in the pipe when we are gone
  }
  if (end) return 0;
  SleepOut();
  return 0;
}
