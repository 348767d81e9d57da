// The process-wide pool of multi handles.
#include "platform/http/driver_pool.h"

#include <new>
#include <system_error>
#include <utility>

namespace kestrel::inet {
namespace {

// Connections one driver keeps: the server's, and a few for redirects to
// other hosts within one leg.
constexpr long kConnectionsPerDriver = 4;

// Shuts the shared pool down when the library is unloaded (or the process
// ends), while the pool itself stays valid for a late Release.
struct SharedPoolCloser {
  DriverPool* pool;
  ~SharedPoolCloser() { pool->Shutdown(); }
};

}  // namespace

std::unique_ptr<Driver> Driver::Create() {
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return nullptr;
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kConnectionsPerDriver);
  return std::unique_ptr<Driver>(new Driver(multi));
}

Driver::~Driver() {
  curl_multi_cleanup(multi_);
}

DriverPool& DriverPool::Shared() {
  // Never destroyed: a request that ends during the library's teardown may
  // still give its driver back (it is then closed at once).
  alignas(DriverPool) static unsigned char storage[sizeof(DriverPool)];
  static DriverPool* pool = new (storage) DriverPool(kIdleLimit);
  static SharedPoolCloser closer{pool};
  return *pool;
}

std::unique_ptr<Driver> DriverPool::Acquire(const std::string& key, std::size_t keep) {
  std::unique_ptr<Driver> driver;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = idle_.find(key);
    if (it != idle_.end()) {
      driver = std::move(it->second.back().driver);
      it->second.pop_back();
      if (it->second.empty()) idle_.erase(it);
    }
  }
  if (!driver) driver = Driver::Create();
  if (driver) {
    driver->key_ = key;
    driver->keep_ = keep;
  }
  return driver;
}

void DriverPool::Release(std::unique_ptr<Driver> driver) {
  if (!driver) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Idle>& waiting = idle_[driver->key_];
    if (!shut_down_ && waiting.size() < driver->keep_) {
      if (!reaper_.joinable()) {
        try {
          reaper_ = std::thread([this] { Reap(); });
        } catch (const std::system_error&) {
          // No reaper: the driver is not kept, as nothing would close it.
        }
      }
      if (reaper_.joinable()) {
        waiting.push_back(Idle{std::move(driver), Clock::now()});
        // A later expiry than those the reaper waits for needs no wake-up.
        if (reaper_wakes_ == Clock::time_point::max()) changed_.notify_all();
        return;
      }
    }
    if (waiting.empty()) idle_.erase(driver->key_);
  }
  // Closed outside the lock: closing connections may take a moment.
  driver.reset();
}

std::size_t DriverPool::IdleCount(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = idle_.find(key);
  return it == idle_.end() ? 0 : it->second.size();
}

void DriverPool::Shutdown() {
  std::map<std::string, std::vector<Idle>> dropped;
  std::thread reaper;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shut_down_ = true;
    dropped.swap(idle_);
    reaper.swap(reaper_);
  }
  changed_.notify_all();
  if (reaper.joinable()) reaper.join();
}

void DriverPool::Reap() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!shut_down_) {
    const Clock::time_point now = Clock::now();
    std::vector<std::unique_ptr<Driver>> expired;
    Clock::time_point next = Clock::time_point::max();
    for (auto it = idle_.begin(); it != idle_.end();) {
      std::vector<Idle>& waiting = it->second;
      std::size_t old = 0;
      while (old < waiting.size() && now - waiting[old].since >= idle_limit_) {
        expired.push_back(std::move(waiting[old].driver));
        ++old;
      }
      waiting.erase(waiting.begin(), waiting.begin() + static_cast<long>(old));
      if (!waiting.empty() && waiting.front().since + idle_limit_ < next) {
        next = waiting.front().since + idle_limit_;
      }
      it = waiting.empty() ? idle_.erase(it) : std::next(it);
    }
    if (!expired.empty()) {
      lock.unlock();
      expired.clear();
      lock.lock();
      continue;
    }
    reaper_wakes_ = next;
    if (next == Clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, next);
    }
    reaper_wakes_ = Clock::time_point::min();  // awake
  }
}

}  // namespace kestrel::inet
