// The recorder as a Windows child process: no console, high priority class,
// three pipes for its standard streams, in a job object that kills it (and
// whatever it started) when Tapewell ends, however it ends.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/child_process.h"
#include "platform/wide_text_win.h"

namespace tapewell {
namespace {

// Room for bursts of output between two polls of the reader.
constexpr DWORD kPipeBuffer = 64 * 1024;
// How often a pause looks at standard error.
constexpr DWORD kErrorDrainMs = 50;

void CloseHandleOnce(void*& h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = nullptr;
}

// Both ends of one anonymous pipe; the child's end is inheritable, ours is not.
struct Pipe {
  HANDLE ours = nullptr;
  HANDLE childs = nullptr;
  ~Pipe() {
    if (ours != nullptr) CloseHandle(ours);
    if (childs != nullptr) CloseHandle(childs);
  }
};

DWORD OpenPipe(Pipe& p, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, kPipeBuffer)) return GetLastError();
  p.ours = child_reads ? write_end : read_end;
  p.childs = child_reads ? read_end : write_end;
  if (!SetHandleInformation(p.ours, HANDLE_FLAG_INHERIT, 0)) return GetLastError();
  return 0;
}

// A job whose last handle, when closed, kills every process in it.
HANDLE KillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const LaunchRequest& launch, int* error) {
  *error = 0;
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  child->interrupt_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (child->interrupt_ == nullptr) {
    *error = static_cast<int>(GetLastError());
    return nullptr;
  }
  Pipe in, out, err;
  DWORD rc = 0;
  if ((rc = OpenPipe(in, true)) != 0 || (rc = OpenPipe(out, false)) != 0 ||
      (rc = OpenPipe(err, false)) != 0) {
    *error = static_cast<int>(rc);
    return nullptr;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.childs;
  startup.hStdOutput = out.childs;
  startup.hStdError = err.childs;

  // The program is named apart, so the command line is passed exactly as
  // given (one blank, then the parameters); CreateProcessW may write into it.
  const std::wstring executable = Utf8ToWide(launch.executable);
  std::wstring command_line = Utf8ToWide(launch.command_line);
  const std::wstring working_dir = Utf8ToWide(launch.working_dir);
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so nothing it starts escapes the job.
  const DWORD flags =
      DETACHED_PROCESS | HIGH_PRIORITY_CLASS | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
  if (!CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                      nullptr, working_dir.empty() ? nullptr : working_dir.c_str(), &startup,
                      &info)) {
    *error = static_cast<int>(GetLastError());
    return nullptr;
  }
  child->process_ = info.hProcess;
  child->pid_ = static_cast<int>(info.dwProcessId);
  // Without a job (the system refused one) the recorder still runs and Stop
  // still ends it; only a crash of Tapewell would leave it behind.
  child->job_ = KillOnCloseJob();
  if (child->job_ != nullptr && !AssignProcessToJobObject(child->job_, info.hProcess)) {
    CloseHandleOnce(child->job_);
  }
  // Already asked for by the creation flag; set again for systems that
  // take the class only this way (Wine).
  SetPriorityClass(info.hProcess, HIGH_PRIORITY_CLASS);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);

  child->stdin_write_ = in.ours;
  child->stdout_read_ = out.ours;
  child->stderr_read_ = err.ours;
  in.ours = out.ours = err.ours = nullptr;  // now owned by the child object
  return child;
}

ChildProcess::~ChildProcess() {
  if (process_ != nullptr) {
    Kill();
    WaitEnded();
  }
  CloseHandleOnce(job_);  // kills anything the recorder left running
  CloseHandleOnce(process_);
  CloseHandleOnce(stdin_write_);
  CloseHandleOnce(stdout_read_);
  CloseHandleOnce(stderr_read_);
  CloseHandleOnce(interrupt_);
}

std::size_t ChildProcess::BytesWaiting() const {
  DWORD waiting = 0;
  if (!PeekNamedPipe(stdout_read_, nullptr, 0, nullptr, &waiting, nullptr)) return 0;
  return waiting;
}

std::string ChildProcess::ReadOutput(std::size_t max) {
  std::string data;
  while (data.size() < max) {
    // Only what is already waiting, so ReadFile never blocks.
    const std::size_t waiting = BytesWaiting();
    if (waiting == 0) break;
    const std::size_t want = std::min(waiting, max - data.size());
    const std::size_t had = data.size();
    data.resize(had + want);
    DWORD got = 0;
    if (!ReadFile(stdout_read_, data.data() + had, static_cast<DWORD>(want), &got, nullptr)) {
      got = 0;
    }
    data.resize(had + got);
    if (got == 0) break;
  }
  return data;
}

bool ChildProcess::HasEnded() {
  return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
}

void ChildProcess::WaitEnded() {
  WaitForSingleObject(process_, INFINITE);
}

void ChildProcess::Kill() {
  // The process handle keeps the id from being reused, so this never hits
  // another program. The job takes whatever the recorder started.
  if (!HasEnded()) TerminateProcess(process_, 0);
  if (job_ != nullptr) TerminateJobObject(job_, 0);
}

void ChildProcess::Interrupt() {
  SetEvent(interrupt_);
}

void ChildProcess::DrainErrorOutput() {
  char buf[4096];
  DWORD waiting = 0;
  while (PeekNamedPipe(stderr_read_, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    DWORD got = 0;
    if (!ReadFile(stderr_read_, buf, std::min<DWORD>(waiting, sizeof buf), &got, nullptr) ||
        got == 0)
      return;
    error_tail_.append(buf, got);
    if (error_tail_.size() > kErrorTailBytes) {
      error_tail_.erase(0, error_tail_.size() - kErrorTailBytes);
    }
  }
}

std::string ChildProcess::TakeErrorTail() {
  DrainErrorOutput();
  std::string tail = std::move(error_tail_);
  error_tail_.clear();
  return tail;
}

void ChildProcess::Pause(std::chrono::milliseconds time) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(time.count());
  while (true) {
    DrainErrorOutput();
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kErrorDrainMs));
    // The event stays set, so later pauses end at once too.
    if (WaitForSingleObject(interrupt_, slice) == WAIT_OBJECT_0) return;
  }
}

}  // namespace tapewell
