// Driving one leg of a request.
#include "platform/http/transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/http/curl_status.h"
#include "platform/threads/threads.h"

namespace kestrel::inet {
namespace {

// Longest single wait in the loop; keeps cancellation and time-outs prompt
// even if a wake-up were missed.
constexpr long kMaxWaitMs = 1000;
// Before the loop sleeps it looks at the sockets again for this long: an
// answer from a server nearby often comes within it, and then costs no
// wake-up of a sleeping thread (tens of microseconds on a virtual machine).
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(100);
// A redirect's body is read and dropped up to this size; beyond it the
// connection is closed instead.
constexpr std::size_t kMaxDrainBytes = 64 * 1024;
// libcurl's send buffer.
constexpr long kUploadBufferSize = 256 * 1024;
// "No limit" for the connect time-out (libcurl reads 0 as its own default).
constexpr long kNoConnectLimitMs = 0x7FFFFFFF;

bool Unlimited(std::uint32_t ms) {
  return ms == 0 || ms == 0xFFFFFFFFu;
}

}  // namespace

Transfer::~Transfer() {
  Stop();
  if (header_list_ != nullptr) curl_slist_free_all(header_list_);
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
}

bool Transfer::Init() {
  if (easy_ == nullptr) easy_ = curl_easy_init();
  return easy_ != nullptr;
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  size_t length = size * count;
  t->last_activity_ = Clock::now();
  if (t->response_ready_) return length;  // trailers of a chunked body
  std::string_view line(data, length);
  if (t->expect_status_) {
    // libcurl hands a block's status line first and only once it has taken
    // it as one; a line that we cannot read a status from ends the leg now
    // rather than leaving a response that never becomes ready.
    t->block_.Clear();
    t->block_.AddLine(line);
    if (t->block_.status() == 0) {
      t->failure_ = kErrorHttpInvalidServerResponse;
      return 0;
    }
    t->expect_status_ = false;
    return length;
  }
  if (!t->block_.AddLine(line)) return length;
  int status = t->block_.status();
  t->expect_status_ = true;
  if (status < 200) return length;  // an interim answer; the next block replaces it
  if (!t->connected_ && status / 100 == 2) {
    t->block_.Clear();  // the proxy's "connection established" for a new tunnel
    return length;
  }
  t->response_ready_ = true;
  return length;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  size_t length = size * count;
  t->last_activity_ = Clock::now();
  if (!t->response_ready_) {
    // Body bytes before a complete status line and header block.
    t->failure_ = kErrorHttpInvalidServerResponse;
    return 0;
  }
  if (t->discard_) {
    t->discarded_ += length;
    return t->discarded_ > kMaxDrainBytes ? 0 : length;
  }
  bool spill_empty = t->spill_offset_ >= t->spill_.size();
  if (t->read_buffer_ == nullptr || t->read_filled_ == t->read_size_ || !spill_empty) {
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  size_t fit = std::min(length, t->read_size_ - t->read_filled_);
  std::memcpy(t->read_buffer_ + t->read_filled_, data, fit);
  t->read_filled_ += fit;
  t->spill_.assign(data + fit, length - fit);
  t->spill_offset_ = 0;
  return length;
}

size_t Transfer::OnUpload(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  t->last_activity_ = Clock::now();
  size_t got = t->reader_.Read(data, size * count);
  if (t->reader_.failed()) return CURL_READFUNC_ABORT;
  t->uploaded_ += got;
  // libcurl stops asking once it has the announced size, so the last byte
  // handed over, not a final empty read, ends the sending phase.
  if (got == 0 || t->uploaded_ >= t->upload_size_) t->upload_done_ = true;
  return got;
}

int Transfer::OnSeek(void* self, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(self);
  // libcurl only rewinds to the start, to resend on a fresh connection.
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  t->reader_.Rewind();
  t->uploaded_ = 0;
  t->upload_done_ = t->upload_size_ == 0;
  return CURL_SEEKFUNC_OK;
}

int Transfer::OnPrereq(void* self, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(self);
  t->connected_ = true;
  t->last_activity_ = Clock::now();
  return CURL_PREREQFUNC_OK;
}

Status Transfer::Configure(const LegSetup& s) {
  CURL* e = easy_;
  curl_easy_reset(e);
  error_buffer_[0] = '\0';
  if (header_list_ != nullptr) curl_slist_free_all(header_list_);
  header_list_ = nullptr;
  for (const std::string& line : s.header_lines) {
    curl_slist* grown = curl_slist_append(header_list_, line.c_str());
    if (grown == nullptr) return kErrorNotEnoughMemory;
    header_list_ = grown;
  }

  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer_));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_URL, s.url.c_str()));
  set(curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, s.request_target.c_str()));
  set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                       s.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
  // An explicit proxy (or "" for none) also keeps libcurl from reading the
  // *_proxy and no_proxy environment variables.
  set(curl_easy_setopt(e, CURLOPT_PROXY, s.proxy.c_str()));
  set(curl_easy_setopt(e, CURLOPT_NOPROXY, ""));
  if (s.proxy_credentials) {
    set(curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, s.proxy_user.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, s.proxy_password.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)));
  }
  if (s.credentials) {
    set(curl_easy_setopt(e, CURLOPT_USERNAME, s.user.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PASSWORD, s.password.c_str()));
    set(curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)));
  }
  if (!s.agent.empty()) set(curl_easy_setopt(e, CURLOPT_USERAGENT, s.agent.c_str()));
  if (!s.ca_file.empty()) set(curl_easy_setopt(e, CURLOPT_CAINFO, s.ca_file.c_str()));
  set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                       Unlimited(s.timeouts.connect_ms)
                           ? kNoConnectLimitMs
                           : static_cast<long>(s.timeouts.connect_ms)));
  set(curl_easy_setopt(e, CURLOPT_FORBID_REUSE, s.forbid_reuse ? 1L : 0L));
  set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(s.read_buffer)));
  set(curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize));

  set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader));
  set(curl_easy_setopt(e, CURLOPT_HEADERDATA, this));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, this));
  set(curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::OnPrereq));
  set(curl_easy_setopt(e, CURLOPT_PREREQDATA, this));

  if (s.verb == "HEAD") {
    set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
  } else if (s.send_body) {
    set(curl_easy_setopt(e, CURLOPT_POST, 1L));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(s.body ? s.body->size() : 0)));
    set(curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::OnUpload));
    set(curl_easy_setopt(e, CURLOPT_READDATA, this));
    set(curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Transfer::OnSeek));
    set(curl_easy_setopt(e, CURLOPT_SEEKDATA, this));
    if (s.verb != "POST") set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.verb.c_str()));
  } else {
    set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    if (s.verb != "GET") set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.verb.c_str()));
  }
  set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, header_list_));
  return ok ? kOk : kErrorInternal;
}

Status Transfer::Start(DriverPool* pool, const LegSetup& setup) {
  Stop();
  block_.Clear();
  expect_status_ = true;
  response_ready_ = connected_ = done_ = paused_ = discard_ = false;
  discarded_ = 0;
  result_ = CURLE_OK;
  failure_ = kOk;
  timeouts_ = setup.timeouts;
  spill_.clear();
  spill_offset_ = 0;
  read_buffer_ = nullptr;

  Status status = reader_.Reset(setup.send_body ? setup.body : nullptr);
  if (status != kOk) return status;
  upload_size_ = setup.send_body && setup.body ? setup.body->size() : 0;
  uploaded_ = 0;
  upload_done_ = upload_size_ == 0;
  status = Configure(setup);
  if (status != kOk) return status;
  if (cancelled_.load()) return kErrorOperationCancelled;

  pool_ = pool;
  driver_ = pool->Acquire(setup.pool_key, setup.keep_alive);
  if (!driver_) return kErrorNotEnoughMemory;
  if (curl_multi_add_handle(driver_->multi(), easy_) != CURLM_OK) {
    pool_->Release(std::move(driver_));
    return kErrorInternal;
  }
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    wake_multi_ = driver_->multi();
  }
  last_activity_ = Clock::now();
  return kOk;
}

void Transfer::Detach() {
  if (!driver_) return;
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    wake_multi_ = nullptr;
  }
  // An unfinished HTTP/1.1 response makes libcurl close its connection here;
  // a finished one leaves it in the driver's cache for the next request.
  curl_multi_remove_handle(driver_->multi(), easy_);
  pool_->Release(std::move(driver_));
}

void Transfer::Fail(Status status) {
  if (!done_) {
    done_ = true;
    failure_ = status;
  }
  Detach();
}

void Transfer::Stop() {
  if (driver_) Fail(kErrorOperationCancelled);
}

void Transfer::Cancel() {
  cancelled_.store(true);
  std::lock_guard<std::mutex> lock(wake_mutex_);
  if (wake_multi_ != nullptr) curl_multi_wakeup(wake_multi_);
}

void Transfer::CollectDone() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(driver_->multi(), &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
      done_ = true;
      result_ = message->data.result;
    }
  }
  if (done_) Detach();
}

Status Transfer::FinalStatus() const {
  if (failure_ != kOk) return failure_;
  if (result_ == CURLE_OK) return kOk;
  if (reader_.failed()) return reader_.failure();
  if (discard_) return kOk;  // a dropped redirect body
  long connect_code = 0;
  curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  // A proxy that refused the tunnel answered with a response of its own
  // (407 asks for credentials): that answer is the request's response.
  if (response_ready_ && connect_code >= 300) return kOk;
  long verify = 0;
  curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verify);
  return StatusFromCurl(result_, verify);
}

bool Transfer::GoalMet(Goal goal) const {
  switch (goal) {
    case Goal::kHeaders:
      return response_ready_;
    case Goal::kFull:
      return read_filled_ == read_size_;
    case Goal::kDone:
      return done_;
  }
  return false;
}

Status Transfer::Pump(Goal goal) {
  for (;;) {
    if (done_) return GoalMet(goal) ? kOk : FinalStatus();
    int running = 0;
    if (curl_multi_perform(driver_->multi(), &running) != CURLM_OK) {
      Fail(kErrorInternal);
      continue;
    }
    CollectDone();
    if (GoalMet(goal)) return kOk;
    if (done_) continue;
    if (cancelled_.load()) {
      Fail(kErrorOperationCancelled);
      continue;
    }
    long wait_ms = kMaxWaitMs;
    if (connected_) {
      std::uint32_t limit = upload_done_ ? timeouts_.receive_ms : timeouts_.send_ms;
      if (!Unlimited(limit)) {
        auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_activity_);
        long left = static_cast<long>(limit) - static_cast<long>(idle.count());
        if (left <= 0) {
          Fail(kErrorTimeout);
          continue;
        }
        wait_ms = std::min(wait_ms, left);
      }
    }
    if (SocketsReadySoon()) continue;
    if (curl_multi_poll(driver_->multi(), nullptr, 0, static_cast<int>(wait_ms), nullptr) !=
        CURLM_OK) {
      Fail(kErrorInternal);
    }
  }
}

bool Transfer::SocketsReadySoon() {
  if (!platform::SpinningHelps()) return false;
  const Clock::time_point until = Clock::now() + kSpinBeforeSleeping;
  do {
    int ready = 0;
    if (curl_multi_poll(driver_->multi(), nullptr, 0, 0, &ready) != CURLM_OK) return false;
    if (ready > 0) return true;
  } while (!cancelled_.load() && Clock::now() < until);
  return false;
}

Status Transfer::AwaitHeaders() {
  if (!driver_ && !done_) return kErrorIncorrectHandleState;
  return Pump(Goal::kHeaders);
}

void Transfer::Drain() {
  if (done_) return;
  discard_ = true;
  spill_.clear();
  spill_offset_ = 0;
  if (paused_) {
    paused_ = false;
    curl_easy_pause(easy_, CURLPAUSE_CONT);
  }
  (void)Pump(Goal::kDone);
}

Status Transfer::Read(void* buffer, std::size_t size, std::size_t* bytes_read) {
  *bytes_read = 0;
  if (size == 0) return kOk;
  char* out = static_cast<char*>(buffer);
  std::size_t filled = std::min(size, spill_.size() - spill_offset_);
  std::memcpy(out, spill_.data() + spill_offset_, filled);
  spill_offset_ += filled;
  if (filled == size) {
    *bytes_read = filled;
    return kOk;
  }
  Status status = kOk;
  if (done_) {
    status = FinalStatus();
  } else if (cancelled_.load()) {
    Fail(kErrorOperationCancelled);
    status = kErrorOperationCancelled;
  } else {
    read_buffer_ = out;
    read_size_ = size;
    read_filled_ = filled;
    // Time spent paused between two reads is not the server's silence.
    last_activity_ = std::max(last_activity_, Clock::now());
    if (paused_) {
      paused_ = false;
      // Hands the held-back data to OnBody right away, into the buffer above.
      curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
    // The buffer is filled unless the body ends or fails first.
    status = Pump(Goal::kFull);
    filled = read_filled_;
    read_buffer_ = nullptr;
    read_size_ = read_filled_ = 0;
  }
  *bytes_read = filled;
  if (filled > 0) return kOk;  // a failure shows at the next read
  return status;
}

}  // namespace kestrel::inet
