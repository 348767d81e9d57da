// One leg of a request on the wire: the request sent once to one URL and its
// response taken in, driven by our own wait loop.
//
// The loop (Pump) runs curl_multi_perform and curl_multi_poll with a bounded
// wait (after looking at the sockets again for a moment, where more than one
// CPU is usable), and enforces the send and receive time-outs itself: libcurl has no
// idle time-out for HTTP, so the time of the last byte moved is tracked in
// the callbacks. The body is pulled: the write callback fills the caller's
// buffer and pauses the transfer (CURL_WRITEFUNC_PAUSE) when there is no
// room; ReadFile unpauses it from the reading thread. At most one network
// buffer of body bytes is held here (the part of a piece that did not fit).
#ifndef KESTREL_PLATFORM_HTTP_TRANSFER_H_
#define KESTREL_PLATFORM_HTTP_TRANSFER_H_

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/body_reader.h"
#include "platform/http/driver_pool.h"
#include "platform/http/header_block.h"
#include "platform/http/inet.h"

namespace kestrel::inet {

// Everything one leg sends.
struct LegSetup {
  std::string url;             // "scheme://host:port/", where libcurl connects
  std::string request_target;  // the request line's target, sent verbatim
  std::string verb;            // token; "HEAD" waits for no body
  bool send_body = false;      // sends `body` with a Content-Length (also when empty)
  const RequestBody* body = nullptr;
  bool http10 = false;
  std::string agent;
  std::string proxy;  // "" for direct
  bool proxy_credentials = false;
  std::string proxy_user;
  std::string proxy_password;
  bool credentials = false;
  std::string user;
  std::string password;
  std::string ca_file;
  std::vector<std::string> header_lines;  // as handed to CURLOPT_HTTPHEADER
  bool forbid_reuse = false;
  Timeouts timeouts;
  std::uint32_t read_buffer = kMinReadBuffer;  // libcurl's receive buffer
  std::string pool_key;                        // DriverPool key of the leg's connection
  std::size_t keep_alive = 0;                  // idle connections the pool keeps for the key
};

class Transfer {
 public:
  Transfer() = default;
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Creates the easy handle once; false when libcurl cannot.
  bool Init();

  // Starts a leg on a driver borrowed from `pool`, dropping any previous leg.
  Status Start(DriverPool* pool, const LegSetup& setup);
  // Waits for the final header block: kOk once it is complete, otherwise the
  // leg's failure (a proxy's refused CONNECT counts as a final response).
  Status AwaitHeaders();
  // Reads and drops the rest of the body, so the connection can be reused;
  // a long or slow body is cut off instead (the connection is then closed).
  void Drain();
  // See ReadFile in inet.h.
  Status Read(void* buffer, std::size_t size, std::size_t* bytes_read);
  // Ends the leg now; an unfinished response closes its connection.
  void Stop();
  // Any thread: makes the running and every later wait answer
  // kErrorOperationCancelled.
  void Cancel();

  bool has_response() const { return response_ready_; }
  bool cancelled() const { return cancelled_.load(); }
  const HeaderBlock& block() const { return block_; }
  std::string error_detail() const { return error_buffer_; }

 private:
  enum class Goal { kHeaders, kFull, kDone };
  using Clock = std::chrono::steady_clock;

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnUpload(char* data, size_t size, size_t count, void* self);
  static int OnSeek(void* self, curl_off_t offset, int origin);
  static int OnPrereq(void* self, char* conn_primary_ip, char* conn_local_ip, int conn_primary_port,
                      int conn_local_port);

  Status Configure(const LegSetup& setup);
  // Drives the transfer until `goal` is met (kOk), the leg ends, a time-out
  // passes or the request is cancelled.
  Status Pump(Goal goal);
  // Looks at the sockets without waiting for a moment (when more than one
  // CPU is usable); true when one became ready meanwhile.
  bool SocketsReadySoon();
  bool GoalMet(Goal goal) const;
  void CollectDone();
  void Detach();
  void Fail(Status status);
  Status FinalStatus() const;

  CURL* easy_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  DriverPool* pool_ = nullptr;
  std::unique_ptr<Driver> driver_;  // while the leg is attached
  curl_slist* header_list_ = nullptr;
  BodyReader reader_;

  // Leg state, reset by Start.
  HeaderBlock block_;
  bool expect_status_ = true;  // the next header line starts a block
  bool response_ready_ = false;
  // The request is going out: libcurl calls the pre-request callback once
  // the connection is ready, after any CONNECT of a new tunnel, and also for
  // a reused connection. Header lines before it are the proxy's CONNECT answer.
  bool connected_ = false;
  bool upload_done_ = false;  // every body byte handed to libcurl
  std::uint64_t upload_size_ = 0;
  std::uint64_t uploaded_ = 0;
  bool done_ = false;
  bool paused_ = false;
  bool discard_ = false;
  std::size_t discarded_ = 0;
  CURLcode result_ = CURLE_OK;
  Status failure_ = kOk;  // set when the leg was ended by us
  Timeouts timeouts_;
  Clock::time_point last_activity_;

  // The caller's buffer during Read, and what did not fit into it.
  char* read_buffer_ = nullptr;
  std::size_t read_size_ = 0;
  std::size_t read_filled_ = 0;
  std::string spill_;
  std::size_t spill_offset_ = 0;

  // Cancellation from other threads.
  std::atomic<bool> cancelled_{false};
  std::mutex wake_mutex_;
  CURLM* wake_multi_ = nullptr;  // the attached driver's multi, guarded by wake_mutex_
};

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_TRANSFER_H_
