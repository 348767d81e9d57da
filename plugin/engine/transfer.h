// Transfer of a response body: Read downloads the whole body in pieces of
// bufferSize bytes into the local file or the memory text, posting progress
// after every piece; ReadChunk reads one piece per call of a request that
// stays open until Stop; GetBuffer, SetNotify and ClearNotify.
#ifndef KESTREL_ENGINE_TRANSFER_H_
#define KESTREL_ENGINE_TRANSFER_H_

#include <cstdint>
#include <functional>

#include "engine/http_session.h"
#include "support/wide_text.h"

namespace kestrel::engine {

inline constexpr std::int32_t kCodeDownloadFailed = 14;
inline constexpr std::int32_t kCodeUnknownEvent = 16;
inline constexpr std::int32_t kCodeReadRunning = 17;
inline constexpr std::int32_t kCodeReadCompleted = 18;
inline constexpr std::int32_t kCodeReadAborted = 19;
inline constexpr std::int32_t kCodeWriteFailed = 20;

// What a Read reports to, and asks of, the command that runs it.
struct ReadCallbacks {
  // Posts `text` to the host variable `variable` (never empty).
  std::function<void(const WideText& variable, const WideText& text)> notify;
  // True when the call must end early (its instance is going away); the
  // Read then ends as if Stop had been asked for.
  std::function<bool()> stopRequested;
};

// The whole download. Progress values go to progressTarget: the running byte
// total after every piece, the total once more at the end, "-1" instead
// after a failed read or write or an abort. 0, or 6, 7, 8, 9, 10, 13, 14,
// 17, 18, 19, 20, 23, 24.
std::int32_t Read(HttpSession& session, const ReadCallbacks& callbacks);

// One piece of the chunk request (sent on the first call). `*bytes` is the
// count read, 0 at the end of the body. 0, 3, 14, or a code of SendRequest.
std::int32_t ReadChunk(HttpSession& session, std::int64_t* bytes);

// The memory text of the downloads since Start.
WideText GetBuffer(const HttpSession& session);

// `event` must be "onProgress" (trimmed, any case), else 16.
std::int32_t SetNotify(HttpSession& session, const WideText& event, const WideText& target);
std::int32_t ClearNotify(HttpSession& session, const WideText& event);

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_TRANSFER_H_
