// Multi handles with their connection caches, lent to one request at a time.
//
// libcurl keeps kept-alive connections in the cache of the multi handle that
// drove them, and a multi handle must only be used by one thread at a time;
// sharing one cache between threads (CURL_LOCK_DATA_CONNECT) is not safe in
// libcurl 7.88. So the process keeps one pool of drivers, as the Windows
// internet API keeps one set of connections for its process: a request leg
// borrows a driver for its server for the duration of the leg and gives it
// back with the connection it used still open, ready for the next request
// of any session to that server. A driver is never lent twice at once.
//
// Drivers are pooled by a key that names where their connection leads
// (scheme, host, port, proxy and its credentials, trusted authorities);
// libcurl still checks each cached connection before it reuses one and
// opens a new one for a connection that died while it was idle. An idle
// driver is closed after kIdleLimit, and at most `keep` idle drivers are
// kept per key.
#ifndef KESTREL_PLATFORM_HTTP_DRIVER_POOL_H_
#define KESTREL_PLATFORM_HTTP_DRIVER_POOL_H_

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrel::inet {

class Driver {
 public:
  // nullptr when libcurl cannot create a multi handle.
  static std::unique_ptr<Driver> Create();
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  CURLM* multi() const { return multi_; }

 private:
  friend class DriverPool;
  explicit Driver(CURLM* multi) : multi_(multi) {}
  CURLM* multi_;
  // Set by DriverPool::Acquire: where the driver goes back to.
  std::string key_;
  std::size_t keep_ = 0;
};

class DriverPool {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a kept-alive connection may stay idle: the Windows internet
  // API's default keep-alive time-out, one minute.
  static constexpr Clock::duration kIdleLimit = std::chrono::seconds(60);

  // The process's pool. It closes its drivers when the library goes away.
  static DriverPool& Shared();

  explicit DriverPool(Clock::duration idle_limit) : idle_limit_(idle_limit) {}
  ~DriverPool() { Shutdown(); }
  DriverPool(const DriverPool&) = delete;
  DriverPool& operator=(const DriverPool&) = delete;

  // The most recently used idle driver for `key`, or a new one (nullptr when
  // libcurl cannot make one). Given back, it stays pooled while at most
  // `keep` idle drivers wait under `key`.
  std::unique_ptr<Driver> Acquire(const std::string& key, std::size_t keep);
  // Takes a driver back for the next Acquire of its key; it is closed when
  // the pool is full or shut down.
  void Release(std::unique_ptr<Driver> driver);
  // Idle drivers waiting under `key`.
  std::size_t IdleCount(const std::string& key);
  // Closes every idle driver and every one released later.
  void Shutdown();

 private:
  struct Idle {
    std::unique_ptr<Driver> driver;
    Clock::time_point since;
  };

  // Closes the idle drivers as their time runs out.
  void Reap();

  const Clock::duration idle_limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::vector<Idle>> idle_;  // oldest first
  std::thread reaper_;
  // When the reaper wakes next on its own (max: only when told).
  Clock::time_point reaper_wakes_ = Clock::time_point::max();
  bool shut_down_ = false;
};

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_DRIVER_POOL_H_
