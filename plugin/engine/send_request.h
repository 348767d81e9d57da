// SendRequest: turns a session's configuration into one request on its
// connection, sends it, records the response status and decides whether the
// request succeeded. On success the caller holds the open request, whose
// response headers have arrived and whose body has not been read.
#ifndef KESTREL_ENGINE_SEND_REQUEST_H_
#define KESTREL_ENGINE_SEND_REQUEST_H_

#include <cstdint>
#include <string>

#include "engine/http_session.h"
#include "engine/lifecycle.h"
#include "engine/request_lease.h"
#include "platform/http/inet.h"
#include "support/wide_text.h"

namespace kestrel::engine {

// Result codes of SendRequest.
inline constexpr std::int32_t kCodeNoRequest = 6;
inline constexpr std::int32_t kCodeRequestFailed = 7;
inline constexpr std::int32_t kCodeProxyAuth = 13;
inline constexpr std::int32_t kCodeNotUrlEncoded = 23;
inline constexpr std::int32_t kCodeTimedOut = 24;

// The configuration one request is composed from, copied from the session in
// one step so that a setter running meanwhile never mixes two states.
struct RequestConfig {
  WideText resource;
  bool autoEncodeResource = false;
  WideText headers;
  WideText requestData;  // the session's, for the URL-encoding check
  WideText inputFileNames;
  WideText inputFilePaths;
  WideText authUser;
  WideText authPswd;
  WideText proxyUser;
  WideText proxyPswd;
  inet::Timeouts timeouts;
  std::int32_t bufferSize = 8192;
};
RequestConfig SnapshotRequestConfig(const HttpSession& session);

// A composed request: the header text (ANSI) and the body.
struct ComposedRequest {
  std::string headers;
  inet::RequestBody body;
};

// Steps 3 to 7 of a send: the header text and the body, plain or multipart,
// with the Basic authorization line. 0, or 23 when files are to be posted
// with request data but the headers name no URL-encoded content type. A
// `head` request is always plain (no body, so no multipart Content-Type);
// only the 23 rule still looks at the files.
std::int32_t ComposeRequest(const RequestConfig& config, const WideText& data,
                            const WideText& boundary, bool head, ComposedRequest* out);

// The object name: the resource as configured, or canonicalised.
std::string ObjectName(const RequestConfig& config);

// Sends `verb` with `data` on `state.connection`: 0 with `*lease` holding the
// open request, or 6, 7, 13, 23, 24 with nothing open. `forRead` marks the
// request as the running Read's (see RequestLease::Register).
std::int32_t SendRequest(HttpSession& session, const ConnectionState& state, const WideText& verb,
                         const WideText& data, RequestLease* lease, bool forRead = false);

// Stores the status code, status text and `sendError` of the request's last
// send in the session (under sessionLock); answers the status code (0 when
// there is none).
std::uint32_t RecordResponseStatus(HttpSession& session, const inet::Request& request,
                                   std::uint32_t sendError);

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_SEND_REQUEST_H_
