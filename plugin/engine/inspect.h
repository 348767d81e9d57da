// Response inspection without a download: the announced content length of a
// HEAD request, the raw header lines of the configured request, and the
// status recorded for the last request any command sent.
#ifndef KESTREL_ENGINE_INSPECT_H_
#define KESTREL_ENGINE_INSPECT_H_

#include <cstdint>

#include "engine/http_session.h"
#include "support/wide_text.h"

namespace kestrel::engine {

inline constexpr std::int32_t kCodeNotStarted = 3;
inline constexpr std::int32_t kCodeNoHeaders = 15;
inline constexpr std::int32_t kCodeNoStatus = 22;

// Sends HEAD for the resource; `*length` is the Content-Length value as the
// server sent it, or "-1" when there is none. 0, 3 (not started), or a code
// of SendRequest (then the session is stopped). A Stop on another thread
// while the request is out makes it fail with 7.
std::int32_t GetContentLength(HttpSession& session, WideText* length);

// Sends the configured request (a POST with its body and files included) and
// answers the response's header lines, status line first, each ended by
// CR LF; they are also kept in rawHeaders. The body is never read. 0, 3, 15
// (the headers could not be read, or a Stop closed the request meanwhile),
// or a code of SendRequest (then the session is stopped).
std::int32_t GetHeaders(HttpSession& session, WideText* headers);

// The last recorded status code and text: 0, or 22 when none is recorded.
std::int32_t GetLastResponse(HttpSession& session, std::int32_t* code, WideText* text);

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_INSPECT_H_
