#include <errno.h>
#include <signal.h>

#include <atomic>

#include "platform/reload_signal.h"

namespace tapewell {
namespace {

// The one pipe the handler may write to. A signal handler can reach nothing
// but process-wide state, hence this pointer.
std::atomic<const WakePipe*> g_reload_pipe{nullptr};
struct sigaction g_previous;

void OnReloadSignal(int) {
  if (const WakePipe* p = g_reload_pipe.load()) p->Notify();
}

}  // namespace

std::unique_ptr<ReloadSignal> ReloadSignal::Install(int* error) {
  *error = 0;
  std::unique_ptr<ReloadSignal> r(new ReloadSignal());
  if (!r->pipe_.ok()) {
    *error = r->pipe_.error();
    return nullptr;
  }
  const WakePipe* expected = nullptr;
  if (!g_reload_pipe.compare_exchange_strong(expected, &r->pipe_)) {
    *error = EBUSY;
    return nullptr;
  }
  struct sigaction sa {};
  sa.sa_handler = OnReloadSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (sigaction(SIGUSR1, &sa, &g_previous) != 0) {
    *error = errno;
    g_reload_pipe.store(nullptr);
    return nullptr;
  }
  return r;
}

ReloadSignal::~ReloadSignal() {
  sigaction(SIGUSR1, &g_previous, nullptr);
  g_reload_pipe.store(nullptr);
}

}  // namespace tapewell
