#include "engine/stop_watcher.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/threads/threads.h"

namespace kestrel::engine {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kKeepLooking = std::chrono::seconds(1);

// The watched calls and the one thread that looks at them. The thread is
// started with the first watch and kept (asleep) for the next; it ends when
// the library goes away.
class WatchList {
 public:
  static WatchList& Shared() {
    // Never destroyed, so that a command ending during the library's
    // teardown can still leave the list; the thread is stopped by Closer.
    alignas(WatchList) static unsigned char storage[sizeof(WatchList)];
    static WatchList* list = new (storage) WatchList;
    static Closer closer{list};
    return *list;
  }

  bool Add(StopWatcher* watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    // On the thread layer, whose joins also work while the library unloads
    // under the Windows loader lock (where the closer runs).
    if (!thread_.valid &&
        !platform::CreateThread([](void* self) { static_cast<WatchList*>(self)->Run(); }, this,
                                &thread_)) {
      return false;
    }
    watched_.push_back(watcher);
    // A thread that still looks regularly finds the new call by itself.
    if (asleep_) changed_.notify_all();
    return true;
  }

  // Waits while the thread is looking at the calls, so `watcher` is not in
  // use when this returns.
  void Remove(StopWatcher* watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(watched_, watcher);
  }

 private:
  struct Closer {
    WatchList* list;
    ~Closer() { list->Close(); }
  };

  void Close() {
    // At process exit on Windows the thread is gone already, maybe ended
    // during a check, with the lock held: nothing is left to stop, and
    // taking the lock would wait for ever.
    if (platform::OtherThreadsEnded()) return;
    platform::ThreadHandle thread;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      std::swap(thread, thread_);
    }
    changed_.notify_all();
    platform::JoinThread(thread);
    // The list itself is never destroyed; its storage goes with the library.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<StopWatcher*>().swap(watched_);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto lastWatched = std::chrono::steady_clock::now();
    while (!closed_) {
      // After a while without calls to watch the thread sleeps until the
      // next one; between calls that follow each other it keeps looking.
      if (watched_.empty() && std::chrono::steady_clock::now() - lastWatched > kKeepLooking) {
        asleep_ = true;
        changed_.wait(lock);
        asleep_ = false;
        continue;
      }
      changed_.wait_for(lock, kPollInterval);
      if (!watched_.empty()) lastWatched = std::chrono::steady_clock::now();
      // The checks run under the lock: a watcher leaves the list only
      // between two rounds. A stopped call needs no more looks.
      std::erase_if(watched_, [](StopWatcher* w) { return w->Check(); });
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<StopWatcher*> watched_;
  platform::ThreadHandle thread_;
  bool asleep_ = false;  // waiting without a time limit for the next call
  bool closed_ = false;
};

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
  if (stopRequested_) watched_ = WatchList::Shared().Add(this);
}

StopWatcher::~StopWatcher() {
  if (watched_) WatchList::Shared().Remove(this);
}

bool StopWatcher::Check() {
  if (!stopRequested_()) return false;
  CancelRequestsInUse(session_);
  return true;
}

}  // namespace kestrel::engine
