/*
 * Carries signals from the handler to the thread that calls Take(), one byte per signal through
 * the pipe. The handler finds that pipe through an atomic global pointer, which is set before the
 * handlers are installed and cleared after they are put back.
 */
#include <errno.h>
#include <signal.h>

#include <atomic>
#include <cstddef>

#include "platform/process_signals.h"

namespace tapewell {
namespace {

constexpr int kHandled[] = {SIGUSR1, SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kCount = sizeof kHandled / sizeof kHandled[0];

// The one pipe the handler may write to, and the handlers it replaced. A
// signal handler can reach nothing but process-wide state.
std::atomic<const WakePipe*> g_signal_pipe{nullptr};
// Entry i holds the former action of kHandled[i].
struct sigaction g_previous[kCount];

void OnSignal(int signal) {
  if (const WakePipe* p = g_signal_pipe.load()) p->Notify(static_cast<char>(signal));
}

void RestoreFirst(std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sigaction(kHandled[i], &g_previous[i], nullptr);
}

}  // namespace

std::unique_ptr<ProcessSignals> ProcessSignals::Install(int* error) {
  *error = 0;
  std::unique_ptr<ProcessSignals> s(new ProcessSignals());
  if (!s->pipe_.ok()) {
    *error = s->pipe_.error();
    return nullptr;
  }
  const WakePipe* expected = nullptr;
  if (!g_signal_pipe.compare_exchange_strong(expected, &s->pipe_)) {
    *error = EBUSY;
    return nullptr;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // Lets many interrupted system calls resume instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kCount; ++i) {
    if (sigaction(kHandled[i], &sa, &g_previous[i]) != 0) {
      *error = errno;
      RestoreFirst(i);
      g_signal_pipe.store(nullptr);
      return nullptr;
    }
  }
  return s;
}

ProcessSignals::~ProcessSignals() {
  // The pipe is a member, destroyed only after this body, so it still exists while the handlers
  // are being replaced.
  RestoreFirst(kCount);
  g_signal_pipe.store(nullptr);
}

ProcessSignals::Requests ProcessSignals::Take() const {
  Requests r;
  for (const char byte : pipe_.TakeBytes()) {
    // Bytes for SIGUSR1, SIGTERM, SIGUSR1 give reloads = 2 and close = true.
    if (byte == static_cast<char>(SIGUSR1)) {
      ++r.reloads;
    } else {
      r.close = true;
    }
  }
  return r;
}

}  // namespace tapewell
