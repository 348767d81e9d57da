// Whole requests for tests.
#include "platform/http/tests/fetch.h"

namespace kestrel::inet::testing {

// Carries one request from opening to its last byte and keeps the outcome of each stage apart.
// Fetch opens session, connection and request in that order, going on only while the step before
// succeeded, then sends, queries the response and passes the request to ReadAll, which repeats
// ReadFile until a read of zero bytes marks the end. Stages after a failure are skipped and their
// fields stay kOk, so a caller has to look at open, send and read in turn.
Status ReadAll(Request& request, std::size_t piece, std::string* body,
               std::vector<std::size_t>* pieces) {
  std::vector<char> buffer(piece);
  for (int guard = 0; guard < 10000000; ++guard) {
    std::size_t got = 0;
    Status status = ReadFile(request, buffer.data(), buffer.size(), &got);
    if (status != kOk) return status;
    if (got == 0) return kOk;
    if (got > piece) return kErrorInsufficientBuffer;  // never: a layer fault
    body->append(buffer.data(), got);
    if (pieces) pieces->push_back(got);
  }
  return kErrorInternal;
}

Fetched Fetch(const FetchPlan& plan) {
  Fetched result;
  InternetHandle internet;
  ConnectionHandle connection;
  RequestHandle request;
  result.open = OpenInternet(plan.internet, &internet);
  if (result.open == kOk) {
    result.open = Connect(*internet, plan.host, plan.port, Service::kHttp, "", "", &connection);
  }
  if (result.open == kOk) {
    result.open =
        OpenRequest(*connection, plan.verb, plan.object, "", "", {}, plan.flags, &request);
  }
  if (result.open != kOk) return result;
  SetTimeouts(*request, plan.timeouts);
  result.send = SendRequest(*request, plan.headers, plan.body);
  // A failed send may still have a response (a refused redirect).
  QueryStatusCode(*request, &result.status);
  if (result.send != kOk) {
    result.detail = ErrorDetail(*request);
    return result;
  }
  QueryInfo(*request, Info::kStatusText, &result.reason);
  QueryInfo(*request, Info::kRawHeadersCrlf, &result.raw_headers);
  result.read = ReadAll(*request, plan.piece, &result.body, &result.pieces);
  if (result.read != kOk) result.detail = ErrorDetail(*request);
  return result;
}

std::string HeaderValue(const std::string& raw_headers, const std::string& name) {
  // The match is case-sensitive and needs a CR LF before the name and one space after the colon,
  // so the status line cannot match.
  std::string needle = "\r\n" + name + ": ";
  std::size_t at = raw_headers.find(needle);
  if (at == std::string::npos) return "";
  at += needle.size();
  return raw_headers.substr(at, raw_headers.find("\r\n", at) - at);
}

}  // namespace kestrel::inet::testing
