// Creation of the session record.
#include "engine/http_session.h"

#include "platform/http/inet.h"
#include "system/default_browser.h"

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
  // The process-wide time-outs of the platform layer, each falling back to
  // its default when the query fails (libcurl has no such settings, so the
  // layer answers the defaults).
  inet::Timeouts timeouts;
  const bool queried = inet::QueryDefaultTimeouts(&timeouts) == inet::kOk;
  s.connectTimeout = queried ? timeouts.connect_ms : kDefaultConnectTimeout;
  s.sendTimeout = queried ? timeouts.send_ms : kDefaultSendTimeout;
  s.receiveTimeout = queried ? timeouts.receive_ms : kDefaultReceiveTimeout;
  s.userAgent = DefaultBrowserDescription();
  s.readInProgress = false;
  s.readCompleted = false;
  s.abortRequested = false;
  // Raised at every creation and never restored, as for HTTP/1.1 and 1.0
  // servers alike (the layer has one limit for both).
  inet::SetMaxConnectionsPerServer(100);
  return session;
}

}  // namespace kestrel
