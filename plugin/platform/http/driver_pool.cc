// The pool of multi handles of one connection.
#include "platform/http/driver_pool.h"

namespace kestrel::inet {
namespace {

// Connections one driver keeps: the server's, and a few for redirects to
// other hosts within one request.
constexpr long kConnectionsPerDriver = 4;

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

std::unique_ptr<Driver> DriverPool::Acquire() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<Driver> driver = std::move(idle_.back());
      idle_.pop_back();
      return driver;
    }
  }
  return Driver::Create();
}

void DriverPool::Release(std::unique_ptr<Driver> driver) {
  if (!driver) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_ && idle_.size() < keep_) {
      idle_.push_back(std::move(driver));
      return;
    }
  }
  // Destroyed outside the lock: closing connections may take a moment.
  driver.reset();
}

void DriverPool::Close() {
  std::vector<std::unique_ptr<Driver>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    dropped.swap(idle_);
  }
}

}  // namespace kestrel::inet
