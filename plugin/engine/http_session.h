// HttpSession: the session record of one plug-in instance (one alias).
//
// Contract with the framework:
// - The framework calls CreateHttpSession once per OnLoad; the session it
//   returns is shared by the instance table and by every command running on
//   the instance. It is destroyed (its destructor runs) when the instance has
//   been unloaded or replaced AND its last running command has ended, so it
//   may be destroyed on a worker thread. The destructor must not throw.
// - Command bodies receive it as HttpSession& and may run concurrently on the
//   same session; the session protects its shared state itself.
// - A body that runs long should check CallContext::StopRequested() and end
//   soon after it turns true (the instance was unloaded, or the library is
//   being unloaded).
//
// The record holds the configuration that the setter commands write and the
// engine reads, the platform handles of the open session, connection, chunked
// request and local download file, and the results and flags of the last
// transfer. Fields are declared in their documented order.
//
// Locking. Two locks, never nested in the order fieldsLock -> sessionLock:
// - sessionLock (re-entrant) guards the three read flags, progressTarget,
//   lastStatusCode / lastStatusText / lastSendError, and the whole local-file
//   preparation of Read. Stop enters it again on a thread that already holds
//   it (from the local-file preparation and from the end of Read).
// - fieldsLock guards the configuration fields, transferBuffer and rawHeaders
//   for the duration of one copy in or out, so that a command reading a text
//   never sees it half-written by a setter or a Read on another thread. It is
//   a leaf lock: hold it only around the copy (ReadField / WriteField /
//   WithFields), never across a platform call, a notification or another
//   lock. What a running request copied stays in force for that request;
//   a setter takes effect at the next Start, request or body read.
// - The handles and requestFlags are guarded by handleGuard (a leaf lock of
//   the engine, see engine/handles.h); Start, Stop and the requests
//   coordinate them through it.
#ifndef KESTREL_ENGINE_HTTP_SESSION_H_
#define KESTREL_ENGINE_HTTP_SESSION_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/handles.h"
#include "support/wide_text.h"

namespace kestrel {

// InternetHandle, ConnectHandle, RequestHandle and LocalFileHandle are the
// engine's shared handles (engine/handles.h).

// Time-outs a session starts with when the platform has no process-wide
// setting (always the case on POSIX).
inline constexpr std::uint32_t kDefaultConnectTimeout = 60000;
inline constexpr std::uint32_t kDefaultSendTimeout = 30000;
inline constexpr std::uint32_t kDefaultReceiveTimeout = 30000;
// connectTimeout's "no time-out" value (SetOption stores -1 as this).
inline constexpr std::uint32_t kInfiniteTimeout = 0xFFFFFFFFu;

struct HttpSession {
  HttpSession() = default;
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;
  // Closes the handles innermost first (local file, chunk request,
  // connection, internet session: reverse declaration order).
  ~HttpSession() = default;

  // --- Configuration (fieldsLock) ---------------------------------------
  WideText host;                   // Host; read by Start
  WideText method;                 // Method (trimmed, upper-cased); "GET"
  WideText local;                  // Local; empty selects memory mode
  WideText resource;               // Resource; request target
  WideText authUser;               // AuthUser; Basic authorization
  WideText authPswd;               // AuthPswd
  WideText proxyServer;            // ProxyServer (trimmed); empty = system settings
  std::int32_t proxyPort = 80;     // ProxyPort; 1..65535, else 80
  WideText proxyUser;              // ProxyUser; used on status 407
  WideText proxyPswd;              // ProxyPswd
  WideText headers;                // Headers; extra request lines
  WideText requestData;            // Request; URL-encoded pairs joined by "&"
  WideText inputFileNames;         // InputFile name; one per line
  WideText inputFilePaths;         // InputFile path; one per line
  std::int32_t bufferSize = 8192;  // BufferSize; bytes per body read, >= 1
  WideText userAgent;              // UserAgent; default DefaultBrowserDescription
  std::int32_t port = 80;          // Port; Start replaces it when portIsDefault
  bool portIsDefault = true;       // Port "DEFAULT": the port follows the protocol
  WideText protocol;               // Protocol (trimmed, upper-cased); "HTTP"

  // --- Results of the last transfer (fieldsLock) -------------------------
  WideText transferBuffer;  // memory-mode download; cleared by Start
  WideText rawHeaders;      // last GetHeaders, lines ended by CR LF

  // --- Platform handles (engine) -----------------------------------------
  InternetHandle internetHandle;     // non-null: the session is started
  ConnectHandle connectHandle;       // connection to host:port
  RequestHandle chunkRequestHandle;  // the request ReadChunk reads from
  std::uint32_t requestFlags = 0;    // open flags for requests, set by Start
  LocalFileHandle localFileHandle;   // open local download file
  engine::HandleGuard handleGuard;   // guards the handles above and requestFlags

  // --- Last response (sessionLock) ---------------------------------------
  std::int32_t lastStatusCode = 0;  // 0 = none recorded
  WideText lastStatusText;
  std::uint32_t lastSendError = 0;

  // --- More configuration (fieldsLock) -----------------------------------
  bool autoEncodeResource = false;  // canonicalise resource before use
  // Milliseconds, side by side in this order and handed on as 32-bit values.
  std::uint32_t connectTimeout = kDefaultConnectTimeout;
  std::uint32_t sendTimeout = kDefaultSendTimeout;
  std::uint32_t receiveTimeout = kDefaultReceiveTimeout;

  // --- Read flags and notification target (sessionLock) ------------------
  // Transitions:
  //   Read begins (refused while readCompleted or readInProgress):
  //     readInProgress = 1; if abortRequested was 1, Stop runs first, then 0.
  //   Stop while readInProgress: abortRequested = 1 (nothing is closed).
  //   Stop otherwise: readCompleted = 0 (and everything is closed).
  //   Read ends, any outcome: readInProgress = 0, readCompleted = 1; if
  //     abortRequested, Stop runs (clearing readCompleted), then 0.
  // abortRequested is only set while readInProgress is set.
  bool readInProgress = false;
  bool readCompleted = false;
  bool abortRequested = false;
  WideText progressTarget;  // host variable for onProgress; empty = none

  std::recursive_mutex sessionLock;
  mutable std::mutex fieldsLock;

  // Copies one field under fieldsLock.
  template <typename T>
  T ReadField(const T& field) const {
    std::lock_guard<std::mutex> lock(fieldsLock);
    return field;
  }
  // Stores one field under fieldsLock.
  template <typename T, typename V>
  void WriteField(T& field, V&& value) {
    std::lock_guard<std::mutex> lock(fieldsLock);
    field = std::forward<V>(value);
  }
  // Runs `f` (which must only copy fields) under fieldsLock, for changes or
  // snapshots of several fields at once.
  template <typename F>
  decltype(auto) WithFields(F&& f) const {
    std::lock_guard<std::mutex> lock(fieldsLock);
    return std::forward<F>(f)();
  }
};

// A new session with all defaults, built in this order: texts empty; method
// "GET"; bufferSize 8192; port 80; proxyPort 80; portIsDefault 1; protocol
// "HTTP"; handles null, requestFlags, lastStatusCode, lastSendError and
// autoEncodeResource 0; the time-outs from the process-wide settings, each
// falling back to 60000 / 30000 / 30000; userAgent = DefaultBrowserDescription()
// (empty when no browser is found); the lock; the read flags 0. Last, the
// process-wide limit of connections per server is raised to 100.
// Has no failure path of its own; throws only std::bad_alloc.
std::shared_ptr<HttpSession> CreateHttpSession();

}  // namespace kestrel

#endif  // KESTREL_ENGINE_HTTP_SESSION_H_
