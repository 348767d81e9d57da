// Multi handles with their connection caches, lent to one request at a time.
//
// libcurl keeps kept-alive connections in the cache of the multi handle that
// drove them, and a multi handle must only be used by one thread at a time;
// sharing one cache between threads (CURL_LOCK_DATA_CONNECT) is not safe in
// libcurl 7.88. So each Connection keeps a pool of drivers: a request borrows
// one for the duration of a transfer and gives it back with the connection
// it used still open, ready for the next request to the same server.
#ifndef KESTREL_PLATFORM_HTTP_DRIVER_POOL_H_
#define KESTREL_PLATFORM_HTTP_DRIVER_POOL_H_

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <mutex>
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
  explicit Driver(CURLM* multi) : multi_(multi) {}
  CURLM* multi_;
};

class DriverPool {
 public:
  // Keeps at most `keep` idle drivers (each with its cached connection).
  explicit DriverPool(std::size_t keep) : keep_(keep) {}

  // An idle driver (the most recently used first), or a new one.
  std::unique_ptr<Driver> Acquire();
  // Takes a driver back; it is destroyed when the pool is closed or full.
  void Release(std::unique_ptr<Driver> driver);
  // Drops the idle drivers and every one released later.
  void Close();

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Driver>> idle_;
  std::size_t keep_;
  bool closed_ = false;
};

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_DRIVER_POOL_H_
