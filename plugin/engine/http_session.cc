// Creation of the session record.
#include "engine/http_session.h"

#include "commands/system_queries.h"

namespace kestrel {

std::shared_ptr<HttpSession> CreateHttpSession() {
  auto session = std::make_shared<HttpSession>();
  HttpSession& s = *session;
  // Texts start empty; then the documented defaults, in order.
  s.method.Assign(u"GET");
  s.bufferSize = 8192;
  s.port = 80;
  s.proxyPort = 80;
  s.portIsDefault = true;
  s.protocol.Assign(u"HTTP");
  s.requestFlags = 0;
  s.lastStatusCode = 0;
  s.lastSendError = 0;
  s.autoEncodeResource = false;
  // The platform HTTP stack here (libcurl) has no process-wide time-out
  // settings to query, so the fallbacks apply.
  s.connectTimeout = kDefaultConnectTimeout;
  s.sendTimeout = kDefaultSendTimeout;
  s.receiveTimeout = kDefaultReceiveTimeout;
  s.userAgent = DefaultBrowserDescription();
  s.readInProgress = false;
  s.readCompleted = false;
  s.abortRequested = false;
  // The limit of 100 connections per server is set here once the platform
  // HTTP layer offers it (its failure is ignored).
  return session;
}

}  // namespace kestrel
