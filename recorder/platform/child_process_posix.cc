#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/child_process.h"

extern char** environ;

namespace tapewell {
namespace {

// Windows' "high priority class" lies above normal; failing to get it (no
// privilege) is not an error.
constexpr int kHighPriorityNice = -10;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Both ends of one pipe, closed unless released.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  ~Pipe() {
    CloseFd(read_end);
    CloseFd(write_end);
  }
};

// Keeps `fd` clear of 0..2 so that dup2 onto a standard stream always
// produces a fresh, inheritable descriptor.
int AboveStandardStreams(int fd) {
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

int OpenPipe(Pipe& p) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  p.read_end = AboveStandardStreams(fds[0]);
  p.write_end = AboveStandardStreams(fds[1]);
  if (p.read_end < 0 || p.write_end < 0) return errno;
  return 0;
}

int SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  return 0;
}

// Runs in the child between fork() and exec: only async-signal-safe calls.
// Reports a failure as its errno on `report` and ends.
[[noreturn]] void ExecChild(const char* path, char* const* argv, const char* working_dir,
                            pid_t parent, int in, int out, int err, int report) {
  // A session of its own: no controlling terminal, and a process group
  // (numbered like the child) that Kill() ends as a whole.
  int code = 0;
  if (setsid() < 0) code = errno;
  // The recorder dies with us, even when we are killed without a chance to
  // stop it. The signal comes when the thread that forked ends: the window's
  // thread, which lives as long as the program.
  if (code == 0 && prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) code = errno;
  if (code == 0 && getppid() != parent) _exit(127);  // we are already gone
  // Every signal at its default action and none blocked, as for a fresh program.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int sig = 1; code == 0 && sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  if (code == 0) sigprocmask(SIG_SETMASK, &none, nullptr);
  if (code == 0 && (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)) code = errno;
  if (code == 0 && chdir(working_dir) != 0) code = errno;
  // Nothing of ours but the three streams reaches the recorder; the report
  // pipe closes itself at exec.
  if (code == 0) {
    for (int fd = 3; fd < report; ++fd) close(fd);
    syscall(SYS_close_range, static_cast<unsigned>(report) + 1, ~0U, 0);
    execve(path, argv, environ);
    code = errno;
  }
  ssize_t ignored = write(report, &code, sizeof code);
  (void)ignored;
  _exit(127);
}

// Waits for the child's report: nothing (the pipe closed at exec) means it
// started; otherwise its errno.
int AwaitExec(int report) {
  int code = 0;
  ssize_t n;
  do {
    n = read(report, &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof code) ? code : 0;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const LaunchRequest& launch, int* error) {
  *error = 0;
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  if (!child->wake_.ok()) {
    *error = child->wake_.error();
    return nullptr;
  }
  Pipe in, out, err, report;
  if ((*error = OpenPipe(in)) != 0 || (*error = OpenPipe(out)) != 0 ||
      (*error = OpenPipe(err)) != 0 || (*error = OpenPipe(report)) != 0 ||
      (*error = SetNonBlocking(out.read_end)) != 0 ||
      (*error = SetNonBlocking(err.read_end)) != 0) {
    return nullptr;
  }

  // Everything the child needs is prepared before fork(): it may not allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(launch.executable.c_str()));
  for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) {
    *error = errno;
    return nullptr;
  }
  if (pid == 0) {
    ExecChild(launch.executable.c_str(), argv.data(), launch.working_dir.c_str(), parent,
              in.read_end, out.write_end, err.write_end, report.write_end);
  }
  CloseFd(report.write_end);
  child->pid_ = pid;
  if ((*error = AwaitExec(report.read_end)) != 0) {
    child->WaitEnded();  // reaps it; the destructor then has nothing to kill
    return nullptr;
  }

  setpriority(PRIO_PROCESS, static_cast<id_t>(pid), kHighPriorityNice);  // may fail; ignored
  child->stdin_fd_ = in.write_end;
  child->stdout_fd_ = out.read_end;
  child->stderr_fd_ = err.read_end;
  in.write_end = out.read_end = err.read_end = -1;  // now owned by the child object
  return child;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    Kill();
    WaitEnded();
  }
  CloseFd(stdin_fd_);
  CloseFd(stdout_fd_);
  CloseFd(stderr_fd_);
}

std::size_t ChildProcess::BytesWaiting() const {
  int n = 0;
  if (ioctl(stdout_fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

std::string ChildProcess::ReadOutput(std::size_t max) {
  std::string data(max, '\0');
  std::size_t got = 0;
  while (got < max) {
    const ssize_t r = read(stdout_fd_, data.data() + got, max - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // nothing more waiting, or the pipe is closed
    }
  }
  data.resize(got);
  return data;
}

bool ChildProcess::ReapLocked() {
  if (reaped_) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_ || (r < 0 && errno == ECHILD)) reaped_ = true;
  return reaped_;
}

bool ChildProcess::HasEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReapLocked();
}

void ChildProcess::WaitEnded() {
  // Polls rather than blocking in waitpid so that Kill() never waits on the lock.
  while (!HasEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void ChildProcess::Kill() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The whole process group, so that what a wrapper script started goes too.
  // Only before reaping: until then the group's number cannot be reused.
  if (!reaped_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);  // in case it left its group
  }
}

void ChildProcess::DrainErrorOutput() {
  if (stderr_fd_ < 0) return;
  char buf[4096];
  while (true) {
    const ssize_t n = read(stderr_fd_, buf, sizeof buf);
    if (n > 0) {
      error_tail_.append(buf, static_cast<std::size_t>(n));
      if (error_tail_.size() > kErrorTailBytes) {
        error_tail_.erase(0, error_tail_.size() - kErrorTailBytes);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) CloseFd(stderr_fd_);  // the child and everything it started have closed it
    return;
  }
}

std::string ChildProcess::TakeErrorTail() {
  DrainErrorOutput();
  std::string tail = std::move(error_tail_);
  error_tail_.clear();
  return tail;
}

void ChildProcess::Interrupt() {
  wake_.Notify();
}

void ChildProcess::Pause(std::chrono::milliseconds time) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + time;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd fds[2] = {{wake_.read_fd(), POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
    const int r = poll(fds, 2, static_cast<int>(left));  // a closed stderr (-1) is skipped
    if (r < 0 && errno != EINTR) return;
    if (r <= 0) continue;
    if (fds[0].revents != 0) return;  // interrupted; the byte stays so later pauses end too
    if (fds[1].revents != 0) DrainErrorOutput();
  }
}

}  // namespace tapewell
