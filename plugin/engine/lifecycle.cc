/*
 * Opens and closes the handles that the other commands work with. Start publishes the internet
 * session first and the connection later, checking under the handle lock each time whether another
 * thread has changed the session. Stop either asks a running Read to abort or empties the session
 * through CloseAll. Failure paths go through StopIfInternet or StopIfCurrent, which compare
 * handles first, so that a late failure leaves a newer session alone.
 */
#include "engine/lifecycle.h"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/system_proxy.h"
#include "platform/http/inet.h"

namespace kestrel::engine {
namespace {

// Interrupts the network wait of the running Read, if it has a request yet.
void InterruptRead(HttpSession& s) {
  // The shared reference keeps the request alive after the lock is released, so Cancel runs
  // outside the leaf lock.
  std::shared_ptr<SessionRequest> request;
  {
    std::lock_guard<std::mutex> lock(s.handleGuard.mutex);
    request = s.handleGuard.readRequest.lock();
  }
  if (request) request->Cancel();
}

// Takes every handle and every registered request out of the session in one
// step, cancels the requests, and releases the handles innermost first.
void CloseAll(HttpSession& s) {
  // The handles move into locals so that cancelling and closing happen without the handle lock. A
  // second caller finds the fields empty and has nothing to close.
  LocalFileHandle file;
  RequestHandle chunk;
  ConnectHandle connection;
  InternetHandle internet;
  std::vector<std::weak_ptr<SessionRequest>> inUse;
  {
    std::lock_guard<std::mutex> lock(s.handleGuard.mutex);
    file = std::move(s.localFileHandle);
    chunk = std::move(s.chunkRequestHandle);
    connection = std::move(s.connectHandle);
    internet = std::move(s.internetHandle);
    inUse.swap(s.handleGuard.inUse);  // a moved-from handle is empty
  }
  // An entry whose request has already gone yields null and is skipped.
  for (const std::weak_ptr<SessionRequest>& weak : inUse) {
    if (std::shared_ptr<SessionRequest> request = weak.lock()) request->Cancel();
  }
  // Between two ReadChunk calls no command uses the chunk request, so it need not be in inUse and
  // is cancelled by itself.
  if (chunk) chunk->Cancel();
  // The explicit order matters: left to their destructors, these locals would go in reverse, the
  // internet session first. Each reset drops only the session's reference; a command that still
  // holds one keeps the object open.
  file.reset();
  chunk.reset();
  connection.reset();
  internet.reset();
}

void StopIfInternet(HttpSession& s, const InternetHandle& internet) {
  {
    // The lock must end before Stop, because CloseAll takes the same mutex, which is not
    // re-entrant.
    std::lock_guard<std::mutex> lock(s.handleGuard.mutex);
    if (s.internetHandle != internet) return;
  }
  Stop(s);
}

// The user agent as a header value: CR, LF and NUL would end the header line
// (and let the text add lines of its own), so each becomes a blank.
std::string AgentHeaderValue(const WideText& userAgent) {
  std::string agent = AnsiString(userAgent);
  for (char& c : agent) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return agent;
}

}  // namespace

std::string AnsiString(const WideText& text) {
  return std::string(text.Ansi(), static_cast<std::size_t>(text.AnsiLength()));
}

ConnectionState CurrentConnection(HttpSession& s) {
  // Both values are copied under one lock, so the flags belong to the connection they are returned
  // with.
  std::lock_guard<std::mutex> lock(s.handleGuard.mutex);
  return ConnectionState{s.connectHandle, s.requestFlags};
}

std::int32_t Start(HttpSession& s, const WideText& connectMode) {
  {
    // Tested before anything is cleared, so a Start on an open session keeps the last results.
    std::lock_guard<std::mutex> lock(s.handleGuard.mutex);
    if (s.internetHandle) return kCodeAlreadyStarted;
  }
  s.WithFields([&] {
    s.transferBuffer.Clear();
    s.rawHeaders.Clear();
  });
  {
    std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
    s.lastStatusCode = 0;
    s.lastStatusText.Clear();
  }

  WideText userAgent, proxyServer, protocol, host;
  std::int32_t proxyPort = 80;
  s.WithFields([&] {
    userAgent = s.userAgent;
    proxyServer = s.proxyServer;
    proxyPort = s.proxyPort;
    protocol = s.protocol;
    host = s.host;
  });

  inet::InternetOptions options;
  options.agent = AgentHeaderValue(userAgent);
  // "direct" is tested first and so wins over a configured proxyServer. The system settings are
  // read only when neither applies.
  if (connectMode.CompareNoCase(u"direct") == 0) {
    options.access = inet::AccessMode::kDirect;
  } else if (proxyServer.IsEmpty()) {
    options.access = inet::AccessMode::kPreconfig;
    SystemProxy system = ReadSystemProxy();
    options.proxy = std::move(system.server);
    options.proxy_bypass = std::move(system.bypass);
  } else {
    options.access = inet::AccessMode::kNamedProxy;
    // Server "proxy" with port 8080 gives "proxy:8080".
    options.proxy = AnsiString(WideText::Formatted(u"%s:%d", proxyServer.Data(), proxyPort));
  }

  inet::InternetHandle opened;
  if (inet::OpenInternet(options, &opened) != inet::kOk) {
    // The empty handle matches only a session that still has none, so one opened by another thread
    // meanwhile stays open.
    StopIfInternet(s, InternetHandle());
    return kCodeNoInternet;
  }
  InternetHandle internet(std::move(opened));
  {
    std::lock_guard<std::mutex> lock(s.handleGuard.mutex);
    // Another Start on another thread may have won meanwhile.
    if (s.internetHandle) return kCodeAlreadyStarted;
    // Published before connecting, so that a Stop can already take it and a second Start is
    // refused. Until connectHandle is set, commands that need a connection still answer "not
    // started".
    s.internetHandle = internet;
    s.requestFlags = 0;
  }

  std::uint32_t flags = 0;
  std::int32_t defaultPort = 0;
  if (protocol.Compare(u"HTTP") == 0) {
    flags = inet::kHttpRequestFlags;
    defaultPort = 80;
  } else if (protocol.Compare(u"HTTPS") == 0) {
    flags = inet::kHttpsRequestFlags;
    defaultPort = 443;
  } else {
    // The internet session is already published here, so it has to be taken out again, or the next
    // Start would answer 21.
    StopIfInternet(s, internet);
    return kCodeBadProtocol;
  }
  std::int32_t port = 0;
  s.WithFields([&] {
    // The port is written back, but portIsDefault stays set: after an HTTPS start stored 443, a
    // later HTTP start replaces it with 80.
    if (s.portIsDefault) s.port = defaultPort;
    port = s.port;
  });

  inet::ConnectionHandle connected;
  // No lock is held while connecting. The local reference keeps the internet session alive even if
  // a Stop drops the session's own.
  if (inet::Connect(*internet, AnsiString(host), static_cast<std::uint16_t>(port),
                    inet::Service::kHttp, "", "", &connected) != inet::kOk) {
    StopIfInternet(s, internet);
    return kCodeNoConnection;
  }
  {
    std::lock_guard<std::mutex> lock(s.handleGuard.mutex);
    // A Stop on another thread has closed the session meanwhile.
    if (s.internetHandle != internet) return kCodeNoConnection;
    // Connection and flags are set in one step, so CurrentConnection never returns the new
    // connection with the old flags.
    s.connectHandle = ConnectHandle(std::move(connected));
    s.requestFlags = flags;
  }
  return 0;
}

void Stop(HttpSession& s) {
  {
    std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
    if (s.readInProgress) {
      // The handles stay open for the Read that is using them; that Read runs Stop again when it
      // ends, and then they are closed.
      s.abortRequested = true;
      InterruptRead(s);
      return;
    }
    s.readCompleted = false;
  }
  CloseAll(s);
}

void StopIfCurrent(HttpSession& s, const ConnectHandle& connection) {
  {
    std::lock_guard<std::mutex> lock(s.handleGuard.mutex);
    // The caller's reference keeps the old connection object alive, so a new connection cannot
    // have the same address and be mistaken for it.
    if (s.connectHandle != connection) return;
  }
  Stop(s);
}

}  // namespace kestrel::engine
