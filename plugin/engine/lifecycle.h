// Connection lifecycle: Start opens the internet session and the connection
// of a session, Stop closes them (and any open request and local file) again.
// Stop is also the common clean-up of the engine's failure paths.
#ifndef KESTREL_ENGINE_LIFECYCLE_H_
#define KESTREL_ENGINE_LIFECYCLE_H_

#include <cstdint>
#include <string>

#include "engine/http_session.h"
#include "support/wide_text.h"

namespace kestrel::engine {

// Result codes of Start.
inline constexpr std::int32_t kCodeNoInternet = 4;
inline constexpr std::int32_t kCodeNoConnection = 5;
inline constexpr std::int32_t kCodeBadProtocol = 12;
inline constexpr std::int32_t kCodeAlreadyStarted = 21;

// Opens the session: 0, or 21 (already started), 4 (the internet session
// could not be opened), 12 (protocol neither "HTTP" nor "HTTPS"), 5 (no
// connection to the host). `connectMode` "direct" (any case) ignores every
// proxy; otherwise a configured proxyServer is used, or else the user's
// Internet settings.
std::int32_t Start(HttpSession& session, const WideText& connectMode);

// During a Read: asks that Read to abort (and interrupts its network wait).
// Otherwise: clears readCompleted, cancels every request in use and closes
// local file, chunk request, connection and internet session, in that order.
void Stop(HttpSession& session);

// Stop, but only while `connection` is still the session's connection: a
// command that failed because another thread stopped the session must not
// stop a session that has been started again since.
void StopIfCurrent(HttpSession& session, const ConnectHandle& connection);

// The connection and request flags that requests are opened with.
struct ConnectionState {
  ConnectHandle connection;
  std::uint32_t requestFlags = 0;
};
ConnectionState CurrentConnection(HttpSession& session);

// The ANSI bytes of a text (up to its first NUL).
std::string AnsiString(const WideText& text);

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_LIFECYCLE_H_
