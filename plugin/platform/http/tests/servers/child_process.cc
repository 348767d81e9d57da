// Temporary folders and child processes for the test servers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/http/tests/servers/test_servers.h"

// Runs programs through posix_spawnp and talks to them over pipes. ChildProcess::Start stores the
// child's pid and the parent's two pipe ends, the other ChildProcess methods work on them, and -1
// marks each one as absent. RunCommand does the same job in one call and keeps nothing afterwards.
// Both bound their waits with a steady-clock deadline, so changes to the system time don't matter.
// TempDir and ScopedEnv undo in their destructors what their constructors did.
extern char** environ;

namespace kestrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers refer into the strings of `argv`, so `argv` must stay alive and unchanged while
// they are used. The closing nullptr is how the spawned program's argument list ends.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Waits for `pid` until `deadline`; true when it was reaped.
bool WaitUntil(pid_t pid, Clock::time_point deadline, int* status) {
  for (;;) {
    pid_t done = ::waitpid(pid, status, WNOHANG);
    // ECHILD means there is no such child left to wait for, so it counts as gone. This check comes
    // before the deadline, so even an expired deadline gets one look at the child.
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // The old text is copied because the setenv below may invalidate getenv's pointer. An unset
  // variable leaves `old_` without a value, which the destructor tells apart from a variable set
  // to "". `name_` keeps only the pointer, so the name must outlive this object.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_, old_->c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer. If it fails,
  // `path_` stays empty, and callers test for that.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // The error_code overload reports failures without a filesystem_error, which must not escape a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& stderr_path,
                         std::string* error) {
  // Ends an earlier child first; otherwise its pid and descriptors would be overwritten and lost.
  Stop();
  int in[2], out[2];
  // Close-on-exec keeps the parent's ends out of the child. If the child inherited in[1], it would
  // hold its own stdin open and never see end of file. The dup2 copies on 0 and 1 don't carry the
  // flag.
  if (::pipe2(in, O_CLOEXEC) != 0) {
    *error = "pipe failed: " + std::string(std::strerror(errno));
    return false;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    *error = "pipe failed: " + std::string(std::strerror(errno));
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!stderr_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  std::vector<char*> pointers = ArgvPointers(argv);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  // The child's ends are closed here whether or not the spawn worked. While the parent held
  // out[1], ReadLine could never see the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // posix_spawnp returns the error number itself, so the message is made from `rc` and not from
  // errno.
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    *error = "could not start " + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  pending_.clear();
  return true;
}

// Buffered text is searched before any waiting, so one read can serve several calls: after "PORT
// 80\nab" this call gives "PORT 80" and "ab" waits in `pending_`. An unfinished last line stays
// there and is not returned.
bool ChildProcess::ReadLine(std::string* line, std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    std::size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      *line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return true;
    }
    if (stdout_fd_ < 0) return false;
    // Recomputed each round, so interrupted polls and partial lines don't stretch the total wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{stdout_fd_, POLLIN, 0};
    int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[4096];
    ssize_t got = ::read(stdout_fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool ChildProcess::Alive() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    // Once reaped, the pid may be given to another process, so it is forgotten before Stop or Kill
    // could signal it. The pipes stay open, and ReadLine can still fetch remaining output.
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::Stop() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
  if (pid_ > 0) {
    int status = 0;
    ::kill(pid_, SIGTERM);
    // The child has three seconds after SIGTERM before SIGKILL. Its stdout is closed only after
    // this wait, so output written while it shuts down doesn't hit a broken pipe.
    if (!WaitUntil(pid_, Clock::now() + std::chrono::seconds(3), &status)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  pid_ = -1;
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  stdout_fd_ = -1;
}

void ChildProcess::Kill() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
  if (pid_ > 0) {
    int status = 0;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  stdout_fd_ = -1;
}

bool RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                std::string* output) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A command that tries to read input gets end of file at once instead of waiting on the test's
  // stdin.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::vector<char*> pointers = ArgvPointers(argv);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    if (output) *output = "could not start " + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  // One deadline covers both reading the output and waiting for the exit.
  Clock::time_point deadline = Clock::now() + timeout;
  std::string text;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd fd{out[0], POLLIN, 0};
    int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  if (!WaitUntil(pid, deadline, &status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    if (output) *output = text + "\n(timed out)";
    return false;
  }
  if (output) *output = text;
  // Death by a signal counts as failure too, since WIFEXITED is then false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kestrel::testing
