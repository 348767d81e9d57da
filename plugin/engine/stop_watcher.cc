#include "engine/stop_watcher.h"

#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

namespace kestrel::engine {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

void CancelRequestsInUse(HttpSession& s) {
  {
    std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
    if (s.readInProgress) s.abortRequested = true;
  }
  std::vector<std::shared_ptr<SessionRequest>> requests;
  {
    std::lock_guard<std::mutex> lock(s.handleGuard.mutex);
    for (const std::weak_ptr<SessionRequest>& weak : s.handleGuard.inUse) {
      if (auto request = weak.lock()) requests.push_back(std::move(request));
    }
    if (s.chunkRequestHandle) requests.push_back(s.chunkRequestHandle);
  }
  for (const auto& request : requests) request->Cancel();
}

StopWatcher::StopWatcher(HttpSession& session, std::function<bool()> stopRequested)
    : session_(session), stopRequested_(std::move(stopRequested)) {
  if (!stopRequested_) return;
  try {
    thread_ = std::thread([this] { Watch(); });
  } catch (const std::system_error&) {
    // No thread: the command runs unwatched.
  }
}

StopWatcher::~StopWatcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  done_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StopWatcher::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!done_.wait_for(lock, kPollInterval, [this] { return finished_; })) {
    if (stopRequested_()) {
      lock.unlock();
      CancelRequestsInUse(session_);
      return;
    }
  }
}

}  // namespace kestrel::engine
