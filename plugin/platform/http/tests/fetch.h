// One whole request through the internet layer, for tests.
#ifndef KESTREL_PLATFORM_HTTP_TESTS_FETCH_H_
#define KESTREL_PLATFORM_HTTP_TESTS_FETCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/inet.h"

namespace kestrel::inet::testing {

struct FetchPlan {
  InternetOptions internet;
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::string verb = "GET";
  std::string object = "/";
  std::uint32_t flags = kHttpRequestFlags;
  std::string headers;
  std::string body;
  std::size_t piece = 8192;  // buffer size of each ReadFile
  Timeouts timeouts{5000, 5000, 5000};
};

struct Fetched {
  Status open = kOk;  // OpenInternet, Connect or OpenRequest
  Status send = kOk;
  Status read = kOk;  // the failure that ended the reading, if any
  std::uint32_t status = 0;
  std::string reason;
  std::string raw_headers;  // CR LF form
  std::string body;
  std::vector<std::size_t> pieces;  // sizes of the non-empty reads
  std::string detail;               // ErrorDetail after a failure
};

// Sends the request and reads the whole body (when the send succeeded).
Fetched Fetch(const FetchPlan& plan);

// Reads the rest of the body of `request` in pieces of `piece` bytes.
Status ReadAll(Request& request, std::size_t piece, std::string* body,
               std::vector<std::size_t>* pieces = nullptr);

// The value of header `name` in a CR LF header text, or "".
std::string HeaderValue(const std::string& raw_headers, const std::string& name);

}  // namespace kestrel::inet::testing

#endif  // KESTREL_PLATFORM_HTTP_TESTS_FETCH_H_
