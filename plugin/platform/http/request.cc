// Requests: open, options, send (with redirects), inspect, read.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/http/handles.h"

namespace kestrel::inet {
namespace {

// Carries a request from opening to reading its response. OpenRequest checks the arguments and
// fills a Request, SendRequest runs it leg by leg through redirects, and BuildLeg works out what
// each leg sends. The request's transfer holds the current response, and the sent flag guards it:
// status queries and reads are refused until a send has received its headers. A new send clears
// the flag and starts again from the first target.
bool HasLineBreakOrNul(std::string_view text) {
  // The length is given because the set contains a NUL, at which a plain literal would end.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The result starts with a slash or is an absolute URL, which AbsoluteUrl relies on when it joins
// origin and object. "x?a=1" becomes "/x?a=1" and an empty name becomes "/".
std::string NormalizeObject(std::string_view object) {
  if (object.empty()) return "/";
  if (object.front() == '/' || StartsWith(object, "http://") || StartsWith(object, "https://")) {
    return std::string(object);
  }
  return "/" + std::string(object);
}

HeaderLine MakeHeader(std::string_view name, std::string_view value) {
  HeaderLine header;
  header.name.assign(name);
  header.line = std::string(name) + ": " + std::string(value);
  // BuildLeg needs this mark to write the line in the form that libcurl sends with an empty value.
  header.empty_value = value.empty();
  return header;
}

// Header names that only the first server may see.
bool OriginBound(std::string_view name) {
  return EqualsIgnoreCase(name, "Authorization") || EqualsIgnoreCase(name, "Cookie") ||
         EqualsIgnoreCase(name, "Host");
}

// Header names that describe a body that a redirect dropped.
bool BodyBound(std::string_view name) {
  return EqualsIgnoreCase(name, "Content-Type") || EqualsIgnoreCase(name, "Content-Length") ||
         EqualsIgnoreCase(name, "Content-Encoding") || EqualsIgnoreCase(name, "Content-Language") ||
         EqualsIgnoreCase(name, "Content-Location");
}

// One hop of a send. SendRequest updates it after each redirect, while the Request keeps its
// original verb and object for a later send.
struct Leg {
  Target target;
  std::string verb;
  bool keep_body = true;
};

LegSetup BuildLeg(const Request& request, const Target& first, const Leg& leg,
                  const std::vector<HeaderLine>& extra) {
  const ConnectionState& connection = *request.connection;
  const InternetState& internet = *connection.internet;
  const Target& target = leg.target;
  // The comparison is with the first target, not the previous leg. A redirect from A to B
  // withholds cookies and credentials, and one from B back to A sends them again.
  bool same_origin = SameOrigin(target, first);
  bool body_dropped = !leg.keep_body && leg.verb != request.verb;

  LegSetup setup;
  setup.verb = leg.verb;
  setup.proxy = ProxyFor(internet.proxy, target.secure, target.host);
  setup.url = OriginUrl(target);
  // A plain-HTTP proxy needs the absolute URL; a tunnel and a server the path.
  setup.request_target =
      (!setup.proxy.empty() && !target.secure) ? AbsoluteUrl(target) : target.object;
  // POST and PUT count as having a body even when it is empty; other methods need at least one
  // byte, and HEAD sends none.
  setup.send_body = leg.verb != "HEAD" && leg.keep_body &&
                    (!request.body.empty() || leg.verb == "POST" || leg.verb == "PUT");
  // This points into the request, so the body must not change while a transfer uses it.
  // SendRequest therefore stops the transfer before it replaces the body.
  setup.body = &request.body;
  setup.http10 = request.http10;
  setup.agent = internet.agent;
  setup.proxy_credentials = !request.proxy_user.empty() || !request.proxy_password.empty();
  setup.proxy_user = request.proxy_user;
  setup.proxy_password = request.proxy_password;
  // The user name and password are copied for every leg, but this flag is set only for the first
  // origin.
  setup.credentials = connection.credentials && same_origin;
  setup.user = connection.user;
  setup.password = connection.password;
  setup.ca_file = internet.ca_file;
  setup.forbid_reuse = (request.flags & kFlagKeepConnection) == 0;
  setup.keep_alive = connection.keep;
  // Where the leg's connection leads: pooled drivers are only lent to legs
  // whose connection could be the same.
  for (const std::string* part :
       {&setup.url, &setup.proxy, &setup.proxy_user, &setup.proxy_password, &setup.ca_file}) {
    setup.pool_key += *part;
    // The separator keeps neighbouring parts apart: user "ab" with password "c" must not give the
    // same key as "a" with "bc".
    setup.pool_key += '\n';
  }
  setup.timeouts = request.timeouts;
  setup.read_buffer = request.read_buffer;

  std::vector<HeaderLine> lines;
  // Filtering comes before the HasHeader checks below, so they see only what this leg really
  // sends.
  auto keep = [&](const HeaderLine& line) {
    if (!same_origin && OriginBound(line.name)) return;
    if (body_dropped && BodyBound(line.name)) return;
    lines.push_back(line);
  };
  // The two lists are not merged; a name that is in both is passed on twice.
  for (const HeaderLine& line : request.headers) keep(line);
  for (const HeaderLine& line : extra) keep(line);
  for (const HeaderLine& line : lines) {
    // "Name:" alone would make libcurl drop the header; "Name;" sends it empty.
    setup.header_lines.push_back(line.empty_value ? line.name + ";" : line.line);
  }
  // Send only what the caller asked for: libcurl's own defaults go.
  if (!HasHeader(lines, "Accept")) setup.header_lines.emplace_back("Accept:");
  if (!HasHeader(lines, "Expect")) setup.header_lines.emplace_back("Expect:");
  // libcurl gives a POST a form content type of its own, which would misdescribe the caller's
  // bytes.
  if (setup.send_body && !HasHeader(lines, "Content-Type")) {
    setup.header_lines.emplace_back("Content-Type:");
  }
  if ((request.flags & kFlagPragmaNoCache) && !HasHeader(lines, "Pragma")) {
    setup.header_lines.emplace_back("Pragma: no-cache");
  }
  return setup;
}

}  // namespace

// Since out is reset first and filled only after the last check, a failed call leaves it empty. An
// empty verb means GET and an empty version means HTTP/1.1.
Status OpenRequest(const Connection& connection, std::string_view verb,
                   std::string_view object_name, std::string_view version,
                   std::string_view referrer, std::span<const std::string> accept_types,
                   std::uint32_t flags, RequestHandle* out) {
  out->reset();
  if (verb.empty()) verb = "GET";
  if (!IsToken(verb)) return kErrorInvalidParameter;
  if (HasLineBreakOrNul(object_name)) return kErrorInvalidUrl;
  bool http10 = false;
  if (version == "HTTP/1.0") {
    http10 = true;
  } else if (!version.empty() && version != "HTTP/1.1") {
    return kErrorInvalidParameter;
  }
  if (HasLineBreakOrNul(referrer)) return kErrorInvalidParameter;

  RequestHandle request(new Request);
  // The request shares ownership of the connection state, so the Connection handle may be closed
  // before the request is.
  request->connection = connection.state;
  request->verb.assign(verb);
  request->object = NormalizeObject(object_name);
  request->http10 = http10;
  request->flags = flags;
  (void)QueryDefaultTimeouts(&request->timeouts);
  if (!referrer.empty()) request->headers.push_back(MakeHeader("Referer", referrer));
  std::string accept;
  for (const std::string& type : accept_types) {
    if (HasLineBreakOrNul(type)) return kErrorInvalidParameter;
    if (type.empty()) continue;
    if (!accept.empty()) accept += ", ";
    accept += type;
  }
  if (!accept.empty()) request->headers.push_back(MakeHeader("Accept", accept));
  if (!request->transfer.Init()) return kErrorInternal;
  *out = std::move(request);
  return kOk;
}

Status SetOption(Request& request, Option option, std::uint32_t value) {
  switch (option) {
    case Option::kConnectTimeout:
      request.timeouts.connect_ms = value;
      return kOk;
    case Option::kSendTimeout:
      request.timeouts.send_ms = value;
      return kOk;
    case Option::kReceiveTimeout:
      request.timeouts.receive_ms = value;
      return kOk;
    case Option::kReadBufferSize:
      // A size outside the limits is moved to the nearest one and still reported as kOk.
      request.read_buffer = std::clamp(value, kMinReadBuffer, kMaxReadBuffer);
      return kOk;
    default:
      // Options that take text, such as the proxy user name, belong to the other overload and are
      // refused here.
      return kErrorInvalidOption;
  }
}

Status SetOption(Request& request, Option option, std::string_view value) {
  switch (option) {
    case Option::kProxyUsername:
      request.proxy_user.assign(value);
      return kOk;
    case Option::kProxyPassword:
      request.proxy_password.assign(value);
      return kOk;
    default:
      return kErrorInvalidOption;
  }
}

Status SetTimeouts(Request& request, const Timeouts& timeouts) {
  request.timeouts = timeouts;
  return kOk;
}

Status AddRequestHeaders(Request& request, std::string_view headers) {
  std::vector<HeaderLine> lines;
  // All lines are parsed before the first is stored, so one bad line leaves the request's headers
  // as they were.
  Status status = ParseHeaderText(headers, &lines);
  if (status != kOk) return status;
  for (HeaderLine& line : lines) PutHeaderLine(&request.headers, std::move(line));
  return kOk;
}

// Returns once the final response's headers are in; the body is left for ReadFile. The extra
// headers apply to this send alone but go through the same filter as the stored ones on each leg.
Status SendRequest(Request& request, std::string_view headers, const RequestBody& body) {
  std::vector<HeaderLine> extra;
  Status status = ParseHeaderText(headers, &extra);
  // Bad header text is refused before anything is stopped, so an earlier response can still be
  // read.
  if (status != kOk) return status;
  // The old transfer may still point at request.body, so it has to stop before the assignment
  // below.
  request.transfer.Stop();
  request.sent = false;
  request.body = body;

  const ConnectionState& connection = *request.connection;
  Target first;
  first.secure = (request.flags & kFlagSecure) != 0;
  first.host = connection.host;
  // Port 0 on the connection stands for the scheme's default, which is known only here because
  // kFlagSecure belongs to the request.
  first.port = connection.port != 0 ? connection.port : (first.secure ? 443 : 80);
  first.object = request.object;
  Leg leg{first, request.verb, true};

  // hop counts the redirects followed so far. The check against kMaxRedirects therefore allows
  // that many, plus the first leg.
  for (int hop = 0;; ++hop) {
    LegSetup setup = BuildLeg(request, first, leg, extra);
    status = request.transfer.Start(&DriverPool::Shared(), setup);
    if (status == kOk) status = request.transfer.AwaitHeaders();
    if (status == kOk && !request.transfer.has_response()) {
      status = kErrorHttpInvalidServerResponse;
    }
    if (status != kOk) {
      // sent is still false here, so the queries report kErrorIncorrectHandleState after a failed
      // leg.
      request.transfer.Stop();
      return status;
    }
    const HeaderBlock& block = request.transfer.block();
    std::optional<std::string_view> location = block.Find("Location");
    Status refusal = kOk;
    if (location && IsRedirectStatus(block.status()) && !(request.flags & kFlagNoAutoRedirect)) {
      // A redirect that the request must follow but cannot fails the send,
      // as the platform does; its response stays for the status queries.
      std::optional<Target> next = ResolveLocation(leg.target, *location);
      if (!next || hop >= kMaxRedirects) {
        refusal = kErrorHttpRedirectFailed;
      } else {
        refusal = SchemeChangeRefusal(request.flags, leg.target, *next);
      }
      std::optional<RedirectStep> step;
      // refusal is still kOk only if next holds a target, which makes the dereference below valid.
      if (refusal == kOk) {
        step = DecideRedirect(block.status(), request.flags, leg.target, *next, leg.verb);
      }
      if (step) {
        request.transfer.Drain();
        leg.target = std::move(*next);
        leg.verb = std::move(step->verb);
        // A dropped body stays dropped: after a 303 has turned POST into GET, a later 307 keeps
        // the method but must not bring the body back.
        leg.keep_body = leg.keep_body && step->keep_body;
        continue;
      }
    }
    // Records the leg that gave the final response, so kUrl reports the address after redirects.
    request.target = leg.target;
    request.sent = true;
    // A refused redirect returns an error with sent already true, which keeps its status and
    // Location readable.
    if (refusal != kOk) request.transfer.Drain();
    return refusal;
  }
}

// The bytes are copied into the body, so the caller's buffer may go away after the call.
Status SendRequest(Request& request, std::string_view headers, std::string_view body_bytes) {
  return SendRequest(request, headers, RequestBody::FromBytes(std::string(body_bytes)));
}

Status QueryStatusCode(const Request& request, std::uint32_t* code) {
  if (!request.sent) return kErrorIncorrectHandleState;
  *code = static_cast<std::uint32_t>(request.transfer.block().status());
  return kOk;
}

Status QueryInfo(const Request& request, Info info, std::string* out) {
  if (!request.sent) return kErrorIncorrectHandleState;
  const HeaderBlock& block = request.transfer.block();
  switch (info) {
    case Info::kStatusText:
      *out = block.reason();
      return kOk;
    case Info::kRawHeaders:
      *out = block.Join(std::string_view("\0", 1));
      return kOk;
    case Info::kRawHeadersCrlf:
      *out = block.Join("\r\n");
      return kOk;
    case Info::kContentLength:
      return QueryHeader(request, "Content-Length", out);
    case Info::kLocation:
      return QueryHeader(request, "Location", out);
    case Info::kUrl:
      *out = AbsoluteUrl(request.target);
      return kOk;
  }
  // Reached only when info matches none of the cases above.
  return kErrorInvalidParameter;
}

// A missing header leaves out unchanged.
Status QueryHeader(const Request& request, std::string_view name, std::string* out) {
  if (!request.sent) return kErrorIncorrectHandleState;
  std::optional<std::string_view> value = request.transfer.block().Find(name);
  if (!value) return kErrorHttpHeaderNotFound;
  out->assign(*value);
  return kOk;
}

Status ReadFile(Request& request, void* buffer, std::size_t size, std::size_t* bytes_read) {
  *bytes_read = 0;
  if (!request.sent) return kErrorIncorrectHandleState;
  return request.transfer.Read(buffer, size, bytes_read);
}

// May be called while another thread waits in SendRequest or ReadFile; the waiting call then
// returns kErrorOperationCancelled.
void CancelRequest(Request& request) {
  request.transfer.Cancel();
}

std::string ErrorDetail(const Request& request) {
  return request.transfer.error_detail();
}

}  // namespace kestrel::inet
