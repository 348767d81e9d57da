/*
 * Answers questions about a response without downloading its body. The two functions that send
 * take a snapshot of the connection, send through a RequestLease and query the response that the
 * lease holds. When the send fails, they stop the session only if it still has that same
 * connection. GetLastResponse sends nothing and reads what earlier requests recorded.
 */
#include "engine/inspect.h"

#include <mutex>
#include <string>

#include "engine/lifecycle.h"
#include "engine/request_lease.h"
#include "engine/send_request.h"
#include "platform/http/inet.h"

namespace kestrel::engine {
namespace {

// A Content-Length text of this many bytes or more is not answered.
constexpr std::size_t kLengthLimit = 80;

// The method and request data of the session, copied together.
void SnapshotMethodAndData(const HttpSession& s, WideText* method, WideText* data) {
  // One lock for both copies, so a setter on another thread cannot change one field between them.
  s.WithFields([&] {
    *method = s.method;
    *data = s.requestData;
  });
}

}  // namespace

std::int32_t GetContentLength(HttpSession& s, WideText* length) {
  const ConnectionState state = CurrentConnection(s);
  if (!state.connection) return kCodeNotStarted;
  RequestLease lease;
  // The configured method and request data are ignored here: a HEAD goes out with empty data.
  if (std::int32_t code = SendRequest(s, state, WideText(u"HEAD"), WideText(), &lease)) {
    StopIfCurrent(s, state.connection);
    return code;
  }
  std::string value;
  // A value of 79 bytes is passed on, one of 80 gives "-1". A missing length is still a success
  // with code 0.
  const bool known =
      inet::QueryInfo(lease.Request().Get(), inet::Info::kContentLength, &value) == inet::kOk &&
      value.size() < kLengthLimit;
  // Tested after the query, so that a request cancelled meanwhile is reported as failed and not as
  // "-1".
  if (lease.Cancelled()) return kCodeRequestFailed;
  *length = known ? WideText(value.data(), static_cast<int>(value.size())) : WideText(u"-1");
  return 0;
}

std::int32_t GetHeaders(HttpSession& s, WideText* headers) {
  const ConnectionState state = CurrentConnection(s);
  if (!state.connection) return kCodeNotStarted;
  WideText method, data;
  SnapshotMethodAndData(s, &method, &data);
  RequestLease lease;
  if (std::int32_t code = SendRequest(s, state, method, data, &lease)) {
    StopIfCurrent(s, state.connection);
    return code;
  }
  std::string raw;
  if (inet::QueryInfo(lease.Request().Get(), inet::Info::kRawHeaders, &raw) != inet::kOk ||
      lease.Cancelled()) {
    StopIfCurrent(s, state.connection);
    return kCodeNoHeaders;
  }
  // NUL-terminated lines, the status line first, ended by an empty line.
  WideText text;
  // For "A\0B\0\0" the loop appends "A" and "B", each with CR LF, then finds end == start at 4 and
  // stops.
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    // A last line without its NUL runs to the end of the data; start then passes the size and the
    // loop ends.
    if (end == std::string::npos) end = raw.size();
    if (end == start) break;
    text.Append(WideText(raw.data() + start, static_cast<int>(end - start)));
    text.Append(u"\r\n");
    start = end + 1;
  }
  lease.Close();
  // Copies the text, so this must come before the move below.
  s.WriteField(s.rawHeaders, text);
  *headers = std::move(text);
  return 0;
}

std::int32_t GetLastResponse(HttpSession& s, std::int32_t* code, WideText* text) {
  std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
  // 0 stands for "none recorded", and Start resets to it. The outputs are left untouched in that
  // case.
  if (s.lastStatusCode == 0) return kCodeNoStatus;
  *code = s.lastStatusCode;
  *text = s.lastStatusText;
  return 0;
}

}  // namespace kestrel::engine
