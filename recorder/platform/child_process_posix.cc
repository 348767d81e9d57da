#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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

// posix_spawn's attribute and file-action records, destroyed on every path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  bool has_attr = false;
  bool has_actions = false;
  ~SpawnSetup() {
    if (has_attr) posix_spawnattr_destroy(&attr);
    if (has_actions) posix_spawn_file_actions_destroy(&actions);
  }
};

int PrepareSpawn(SpawnSetup& s, const Pipe& in, const Pipe& out, const Pipe& err,
                 const std::string& working_dir) {
  int rc = posix_spawnattr_init(&s.attr);
  if (rc != 0) return rc;
  s.has_attr = true;
  // A new session has no controlling terminal. The child starts with no
  // blocked signals and every signal at its default action.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  if ((rc = posix_spawnattr_setflags(
           &s.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) != 0 ||
      (rc = posix_spawnattr_setsigmask(&s.attr, &none)) != 0 ||
      (rc = posix_spawnattr_setsigdefault(&s.attr, &all)) != 0) {
    return rc;
  }

  rc = posix_spawn_file_actions_init(&s.actions);
  if (rc != 0) return rc;
  s.has_actions = true;
  if ((rc = posix_spawn_file_actions_adddup2(&s.actions, in.read_end, 0)) != 0 ||
      (rc = posix_spawn_file_actions_adddup2(&s.actions, out.write_end, 1)) != 0 ||
      (rc = posix_spawn_file_actions_adddup2(&s.actions, err.write_end, 2)) != 0 ||
      (rc = posix_spawn_file_actions_addchdir_np(&s.actions, working_dir.c_str())) != 0) {
    return rc;
  }
  // Nothing of ours but the three streams reaches the recorder.
  return posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const LaunchRequest& launch, int* error) {
  *error = 0;
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  if (!child->wake_.ok()) {
    *error = child->wake_.error();
    return nullptr;
  }
  Pipe in, out, err;
  if ((*error = OpenPipe(in)) != 0 || (*error = OpenPipe(out)) != 0 ||
      (*error = OpenPipe(err)) != 0 || (*error = SetNonBlocking(out.read_end)) != 0 ||
      (*error = SetNonBlocking(err.read_end)) != 0) {
    return nullptr;
  }
  SpawnSetup setup;
  if ((*error = PrepareSpawn(setup, in, out, err, launch.working_dir)) != 0) return nullptr;

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(launch.executable.c_str()));
  for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn reports a failed exec (missing file, no permission) as its result.
  *error = posix_spawn(&pid, launch.executable.c_str(), &setup.actions, &setup.attr, argv.data(),
                       environ);
  if (*error != 0) return nullptr;

  setpriority(PRIO_PROCESS, static_cast<id_t>(pid), kHighPriorityNice);  // may fail; ignored
  child->pid_ = pid;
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
  if (!reaped_) kill(pid_, SIGKILL);
}

void ChildProcess::Interrupt() {
  wake_.Notify();
}

void ChildProcess::Pause(std::chrono::milliseconds time) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + time;
  pollfd fds[2] = {{wake_.read_fd(), POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    const int r = poll(fds, 2, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return;
    if (r <= 0) continue;
    if (fds[0].revents != 0) return;  // interrupted; the byte stays so later pauses end too
    if (fds[1].revents != 0) {
      char sink[4096];
      ssize_t n;
      do {
        n = read(stderr_fd_, sink, sizeof sink);
      } while (n > 0 || (n < 0 && errno == EINTR));
      if (n == 0 || (fds[1].revents & POLLNVAL) != 0) fds[1].fd = -1;  // closed: stop watching
    }
  }
}

}  // namespace tapewell
