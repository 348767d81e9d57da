#include "engine/transfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "engine/inspect.h"
#include "engine/lifecycle.h"
#include "engine/local_file.h"
#include "engine/request_lease.h"
#include "engine/send_request.h"
#include "platform/http/inet.h"

namespace kestrel::engine {
namespace {

struct ReadSettings {
  WideText method;
  WideText data;
  bool memoryMode = true;
  std::size_t bufferSize = 8192;
};

ReadSettings SnapshotReadSettings(const HttpSession& s) {
  return s.WithFields([&] {
    ReadSettings r;
    r.method = s.method;
    r.data = s.requestData;
    r.memoryMode = s.local.IsEmpty();
    r.bufferSize = static_cast<std::size_t>(s.bufferSize > 0 ? s.bufferSize : 8192);
    return r;
  });
}

// The memory text stops growing here (about 2 GiB of UTF-16), well inside
// what a text can hold; a longer download belongs in a local file.
constexpr int kMemoryLimit = 0x3FFFFFFF;

enum class Stored { kOk, kWriteFailed, kMemoryFull };

// The read buffer of one Read or ReadChunk: bufferSize + 1 bytes, allocated
// without filling them, so that only the pages a body really reaches cost
// memory however large bufferSize is. Null when the allocation fails.
std::unique_ptr<char[]> AllocateReadBuffer(std::size_t bufferSize) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[bufferSize + 1]);
}

// Memory mode keeps, of each piece, the text before its first NUL byte,
// converted from the ANSI code page straight into the end of the text.
Stored AppendToMemory(HttpSession& s, const char* bytes, std::size_t count) {
  if (const void* nul = std::memchr(bytes, 0, count)) {
    count = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
  }
  if (count == 0) return Stored::kOk;
  return s.WithFields([&] {
    if (static_cast<std::size_t>(s.transferBuffer.Length()) + count >
        static_cast<std::size_t>(kMemoryLimit)) {
      return Stored::kMemoryFull;
    }
    s.transferBuffer.AppendAnsi(bytes, static_cast<int>(count));
    return Stored::kOk;
  });
}

// Makes room in the memory text for the body the response announces, so
// that it is filled in place instead of grown piece by piece. A length
// beyond what the text may hold reserves only that much; no room at all is
// not an error (the text then grows as the pieces come).
void ReserveForBody(HttpSession& s, inet::Request& request) {
  std::string text;
  if (inet::QueryInfo(request, inet::Info::kContentLength, &text) != inet::kOk) return;
  char* end = nullptr;
  errno = 0;
  const unsigned long long announced = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || errno != 0 || text[0] == '-') return;
  s.WithFields([&] {
    const auto have = static_cast<unsigned long long>(s.transferBuffer.Length());
    const unsigned long long want = std::min<unsigned long long>(have + announced, kMemoryLimit);
    try {
      s.transferBuffer.Reserve(static_cast<int>(want));
    } catch (const std::bad_alloc&) {
    }
  });
}

// Appends one piece to the memory text or the local file.
Stored StorePiece(HttpSession& s, const LocalFileHandle& file, const char* bytes,
                  std::size_t count) {
  if (!file) return AppendToMemory(s, bytes, count);
  return file->WriteAll(bytes, count) ? Stored::kOk : Stored::kWriteFailed;
}

// The session's open local file, or null in memory mode. False when a local
// file is configured but not open (a Stop closed it).
bool TargetFile(HttpSession& s, const ReadSettings& settings, LocalFileHandle* file) {
  if (settings.memoryMode) return true;
  std::lock_guard<std::mutex> guard(s.handleGuard.mutex);
  *file = s.localFileHandle;
  return *file != nullptr;
}

// True when the Read is to abort: a Stop asked for it, or the call's
// instance is going away (which then counts as a Stop).
bool AbortRequested(HttpSession& s, const ReadCallbacks& callbacks) {
  const bool stopping = callbacks.stopRequested && callbacks.stopRequested();
  std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
  if (stopping) s.abortRequested = true;
  return s.abortRequested;
}

// Posts one progress value, under the lock so that SetNotify and ClearNotify
// never race with a post.
void PostProgress(HttpSession& s, const ReadCallbacks& callbacks, std::int64_t value) {
  std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
  if (s.progressTarget.IsEmpty() || !callbacks.notify) return;
  callbacks.notify(s.progressTarget, WideText::Formatted(u"%lld", static_cast<long long>(value)));
}

// Steps 2 to 6 of a Read: preparation, request, body loop, close.
std::int32_t RunRead(HttpSession& s, const ReadCallbacks& callbacks) {
  if (std::int32_t code = PrepareLocalFile(s)) return code;
  const ReadSettings settings = SnapshotReadSettings(s);
  RequestLease lease;
  if (std::int32_t code = SendRequest(s, CurrentConnection(s), settings.method, settings.data,
                                      &lease, /*forRead=*/true)) {
    // A Stop interrupts the send; the Read then ends as aborted.
    if (!AbortRequested(s, callbacks)) return code;
    PostProgress(s, callbacks, -1);
    return kCodeReadAborted;
  }

  LocalFileHandle file;
  if (!TargetFile(s, settings, &file)) {
    PostProgress(s, callbacks, -1);
    return kCodeDownloadFailed;
  }

  if (AbortRequested(s, callbacks)) {
    PostProgress(s, callbacks, -1);
    return kCodeReadAborted;
  }
  const std::unique_ptr<char[]> buffer = AllocateReadBuffer(settings.bufferSize);
  if (!buffer) {
    PostProgress(s, callbacks, -1);
    return kCodeDownloadFailed;
  }
  if (!file) ReserveForBody(s, lease.Request().Get());
  std::int64_t total = 0;
  std::int32_t code = 0;
  for (;;) {
    std::size_t count = 0;
    bool end = false;
    bool stop = false;
    if (inet::ReadFile(lease.Request().Get(), buffer.get(), settings.bufferSize, &count) !=
        inet::kOk) {
      code = kCodeDownloadFailed;
      stop = true;
    } else if (count == 0) {
      end = true;
    } else {
      const Stored stored = StorePiece(s, file, buffer.get(), count);
      if (stored == Stored::kOk) {
        total += static_cast<std::int64_t>(count);
      } else {
        code = stored == Stored::kWriteFailed ? kCodeWriteFailed : kCodeDownloadFailed;
        stop = true;
      }
    }
    if (!end && AbortRequested(s, callbacks)) {
      code = kCodeReadAborted;
      stop = true;
    }
    PostProgress(s, callbacks, stop ? -1 : total);
    if (stop || end) break;
  }
  return code;
}

// Ends a Read on every path: the read flags change, and a Stop that was asked
// for during the Read now closes everything.
class ReadFinisher {
 public:
  explicit ReadFinisher(HttpSession& s) : s_(s) {}
  ReadFinisher(const ReadFinisher&) = delete;
  ReadFinisher& operator=(const ReadFinisher&) = delete;
  ~ReadFinisher() {
    {
      std::lock_guard<std::mutex> guard(s_.handleGuard.mutex);
      s_.handleGuard.readRequest.reset();
    }
    std::lock_guard<std::recursive_mutex> lock(s_.sessionLock);
    s_.readInProgress = false;
    s_.readCompleted = true;
    if (s_.abortRequested) {
      Stop(s_);
      s_.abortRequested = false;
    }
  }

 private:
  HttpSession& s_;
};

bool IsProgressEvent(const WideText& event) {
  WideText key = event;
  key.Trim();
  key.ToUpper();
  return key.Compare(u"ONPROGRESS") == 0;
}

}  // namespace

std::int32_t Read(HttpSession& s, const ReadCallbacks& callbacks) {
  {
    std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
    if (s.readCompleted) return kCodeReadCompleted;
    if (s.readInProgress) return kCodeReadRunning;
    if (s.abortRequested) {
      Stop(s);
      s.abortRequested = false;
    }
    s.readInProgress = true;
  }
  ReadFinisher finisher(s);
  return RunRead(s, callbacks);
}

std::int32_t ReadChunk(HttpSession& s, std::int64_t* bytes) {
  ConnectionState state;
  RequestHandle chunk;
  {
    std::lock_guard<std::mutex> guard(s.handleGuard.mutex);
    state = ConnectionState{s.connectHandle, s.requestFlags};
    chunk = s.chunkRequestHandle;
  }
  if (!state.connection) return kCodeNotStarted;

  const ReadSettings settings = SnapshotReadSettings(s);
  if (!chunk) {
    RequestLease lease;
    if (std::int32_t code = SendRequest(s, state, settings.method, settings.data, &lease)) {
      StopIfCurrent(s, state.connection);
      return code;
    }
    std::lock_guard<std::mutex> guard(s.handleGuard.mutex);
    // Stopped meanwhile: the request must not outlive its session.
    if (s.connectHandle != state.connection) return kCodeDownloadFailed;
    // Another ReadChunk may have stored its request first; use that one.
    if (!s.chunkRequestHandle) s.chunkRequestHandle = lease.Handle();
    chunk = s.chunkRequestHandle;
  }

  LocalFileHandle file;
  if (!TargetFile(s, settings, &file)) return kCodeDownloadFailed;

  const std::unique_ptr<char[]> buffer = AllocateReadBuffer(settings.bufferSize);
  if (!buffer) return kCodeDownloadFailed;
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> drive(chunk->DriveLock());
    if (chunk->Cancelled() ||
        inet::ReadFile(chunk->Get(), buffer.get(), settings.bufferSize, &count) != inet::kOk) {
      return kCodeDownloadFailed;
    }
    if (count > 0 && StorePiece(s, file, buffer.get(), count) != Stored::kOk) {
      return kCodeDownloadFailed;
    }
  }
  *bytes = static_cast<std::int64_t>(count);
  return 0;
}

WideText GetBuffer(const HttpSession& s) {
  return s.ReadField(s.transferBuffer);
}

std::int32_t SetNotify(HttpSession& s, const WideText& event, const WideText& target) {
  if (!IsProgressEvent(event)) return kCodeUnknownEvent;
  std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
  s.progressTarget = target;
  return 0;
}

std::int32_t ClearNotify(HttpSession& s, const WideText& event) {
  if (!IsProgressEvent(event)) return kCodeUnknownEvent;
  std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
  s.progressTarget.Clear();
  return 0;
}

}  // namespace kestrel::engine
