// The internet layer: HTTP and HTTPS requests over libcurl, shaped like the
// Windows internet API that the engine was designed against.
//
// Three handle kinds, each owned by a move-only RAII handle:
//   Internet    an internet session: user agent and proxy choice.
//   Connection  a server (host and port) reached through one session.
//   Request     one request on a connection: opened, sent (possibly several
//               times, as for the proxy-credential retry), inspected, read
//               in pieces, closed.
// A child keeps what it needs of its parent alive, so handles may be closed
// in any order.
//
// Kept-alive connections belong to the process, not to a handle: a finished
// request leaves its connection idle in a process-wide pool, and the next
// request of any session to the same server (same scheme, host, port, proxy
// and TLS settings) reuses it. A connection serves one request at a time,
// stays idle at most one minute, and one that broke while idle is never
// used again (the request goes out on a new one). Credentials are sent per
// request; closing handles keeps the idle connections for the next session.
//
// Every operation answers a Status (inet_status.h). Requests are never
// cached. Redirects are followed inside SendRequest as the request's flags
// ask; the response that SendRequest leaves is the final one.
//
// Threads: Internet and Connection handles may be used by several threads at
// once (each request of a connection takes a kept-alive connection of its
// own). A Request is driven by one thread at a time; only CancelRequest may
// be called from any thread while another one sends or reads.
//
// TLS: the server certificate is verified (chain, dates, host name) with the
// system's trusted authorities. The environment variable KESTREL_HTTP_CA_FILE
// may name one more PEM file of trusted authorities; it is read when a
// session is opened and added to (not replacing) the system ones. A named
// file that cannot be read is reported on stderr once per process and left
// out.
#ifndef KESTREL_PLATFORM_HTTP_INET_H_
#define KESTREL_PLATFORM_HTTP_INET_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/http/inet_status.h"
#include "platform/http/request_body.h"

namespace kestrel::inet {

// ---- Handles -------------------------------------------------------------

struct Internet;
struct Connection;
struct Request;

struct HandleCloser {
  void operator()(Internet* handle) const noexcept;
  void operator()(Connection* handle) const noexcept;
  void operator()(Request* handle) const noexcept;
};

using InternetHandle = std::unique_ptr<Internet, HandleCloser>;
using ConnectionHandle = std::unique_ptr<Connection, HandleCloser>;
using RequestHandle = std::unique_ptr<Request, HandleCloser>;

// ---- Process-wide settings -------------------------------------------------

struct Timeouts {
  std::uint32_t connect_ms = 60000;
  std::uint32_t send_ms = 30000;
  std::uint32_t receive_ms = 30000;
};

// The platform's default time-outs (60000, 30000, 30000 ms). Always kOk.
Status QueryDefaultTimeouts(Timeouts* out);

// How many idle kept-alive connections the process keeps per server for
// reuse (default 100). Takes effect for Connections opened afterwards.
void SetMaxConnectionsPerServer(std::uint32_t count);

// The environment variable that names an extra trusted-authority file.
inline constexpr const char* kCaFileVariable = "KESTREL_HTTP_CA_FILE";

// ---- Internet session ------------------------------------------------------

enum class AccessMode {
  kPreconfig = 0,   // the system's settings: `proxy` is the configured proxy text, may be empty
  kDirect = 1,      // no proxy, whatever the environment says
  kNamedProxy = 3,  // the proxy named by `proxy`
};

struct InternetOptions {
  // User-Agent header; empty sends none. CR, LF and NUL are refused
  // (kErrorInvalidParameter), as they would split the request.
  std::string agent;
  AccessMode access = AccessMode::kDirect;
  // "host:port", "http://host:port", or a list "http=host:port https=host:port"
  // (entries separated by blanks or ';'; an entry without "scheme=" serves
  // both schemes). Only HTTP proxies are used; other entries are ignored.
  std::string proxy;
  // Hosts reached without the proxy: entries separated by blanks or ';',
  // '*' matches any run of characters, "<local>" matches names without a dot.
  std::string proxy_bypass;
};

// kErrorInvalidParameter when a named proxy is asked for with no usable text,
// or for an agent with CR, LF or NUL.
Status OpenInternet(const InternetOptions& options, InternetHandle* out);

// ---- Connection ------------------------------------------------------------

enum class Service { kHttp = 3 };

// Port 0 selects the default of the request's scheme (80, or 443 for
// kFlagSecure requests). `user` and `password`, when not both empty, are sent
// as Basic authorization on requests to this host (not on redirects to
// others). Nothing is sent on the network yet. kErrorInvalidUrl for an empty
// host or one holding blanks, control bytes or URL delimiters.
Status Connect(const Internet& internet, std::string_view host, std::uint16_t port, Service service,
               std::string_view user, std::string_view password, ConnectionHandle* out);

// ---- Request flags (the values of the Windows internet API) ----------------

inline constexpr std::uint32_t kFlagReload = 0x80000000;          // never answered from a cache
inline constexpr std::uint32_t kFlagNoCacheWrite = 0x04000000;    // never stored in a cache
inline constexpr std::uint32_t kFlagSecure = 0x00800000;          // https
inline constexpr std::uint32_t kFlagKeepConnection = 0x00400000;  // reuse the connection afterwards
inline constexpr std::uint32_t kFlagNoAutoRedirect = 0x00200000;  // never follow redirects
inline constexpr std::uint32_t kFlagPragmaNoCache = 0x00000100;   // adds "Pragma: no-cache"
inline constexpr std::uint32_t kFlagIgnoreRedirectToHttp = 0x00008000;   // may follow https -> http
inline constexpr std::uint32_t kFlagIgnoreRedirectToHttps = 0x00004000;  // may follow http -> https

// The sets the engine uses.
inline constexpr std::uint32_t kHttpRequestFlags =
    kFlagReload | kFlagNoCacheWrite | kFlagKeepConnection;
inline constexpr std::uint32_t kHttpsRequestFlags =
    kHttpRequestFlags | kFlagSecure | kFlagIgnoreRedirectToHttp | kFlagIgnoreRedirectToHttps;

// The most redirects one send follows; a redirect after the last followed one
// fails the send with kErrorHttpRedirectFailed.
inline constexpr int kMaxRedirects = 10;

// ---- Request ---------------------------------------------------------------

// `verb` empty means GET; it must be a token (letters, digits, "!#$%&'*+-.^_`|~").
// `object_name` is the request target, sent byte for byte; one that does not
// start with '/' gets one in front (an absolute "http://..." target is kept),
// an empty one is "/". CR, LF and NUL are refused (kErrorInvalidUrl), as they
// would split the request. `version` empty or "HTTP/1.1" selects HTTP/1.1,
// "HTTP/1.0" HTTP/1.0. `referrer` non-empty adds a Referer header,
// `accept_types` non-empty an Accept header (otherwise none is sent).
Status OpenRequest(const Connection& connection, std::string_view verb,
                   std::string_view object_name, std::string_view version,
                   std::string_view referrer, std::span<const std::string> accept_types,
                   std::uint32_t flags, RequestHandle* out);

// Options of a request; numbers as in the Windows internet API.
enum class Option {
  kConnectTimeout = 2,  // ms; 0 and 0xFFFFFFFF mean no limit
  kSendTimeout = 5,     // ms without any byte sent while the request goes out
  kReceiveTimeout = 6,  // ms without any byte received while a response is awaited or read
  // Bytes taken from the network at a time while the response comes in (the
  // most the layer holds of a body); kMinReadBuffer to kMaxReadBuffer, a
  // value outside is brought inside. Takes effect from the next send.
  kReadBufferSize = 12,
  kProxyUsername = 43,  // Basic credentials offered to the proxy from the next send on
  kProxyPassword = 44,
};

inline constexpr std::uint32_t kMinReadBuffer = 64 * 1024;  // also the default
inline constexpr std::uint32_t kMaxReadBuffer = 1024 * 1024;

// kErrorInvalidOption when the option does not take that kind of value.
Status SetOption(Request& request, Option option, std::uint32_t value);
Status SetOption(Request& request, Option option, std::string_view value);
// The three time-outs at once.
Status SetTimeouts(Request& request, const Timeouts& timeouts);

// Adds header lines (separated by CR, LF or CR LF) sent with every later send
// of this request; a line replaces an earlier one of the same name.
// kErrorHttpInvalidHeader for a line that is not "Name: value".
Status AddRequestHeaders(Request& request, std::string_view headers);

// Sends the request with extra header lines (as AddRequestHeaders, for this
// send only) and a body, follows redirects, and returns once the headers of
// the final response have arrived; the body is then read with ReadFile. A
// request may be sent again: the previous response is dropped.
//
// A proxy's 407 answer is a response like any other (kOk, status 407), for
// plain HTTP as well as for an HTTPS tunnel, so the caller can set proxy
// credentials and send again.
//
// A redirect (301, 302, 303, 307, 308 with a Location, kFlagNoAutoRedirect
// not set) that cannot be followed fails the send: kErrorHttpToHttpsOnRedir
// or kErrorHttpsToHttpOnRedir when the flags do not allow the change of
// scheme, kErrorHttpRedirectFailed after kMaxRedirects followed ones or for a
// location that is not an http or https URL. The refused redirect's status
// and headers can still be queried.
Status SendRequest(Request& request, std::string_view headers, const RequestBody& body);
// The same with a body copied from `body_bytes`.
Status SendRequest(Request& request, std::string_view headers, std::string_view body_bytes);

// The status number of the final response. kErrorIncorrectHandleState when
// no response has arrived.
Status QueryStatusCode(const Request& request, std::uint32_t* code);

enum class Info {
  kStatusText,      // reason phrase of the final status line ("OK")
  kRawHeaders,      // every line of the final response's header block, status line first,
                    // each followed by a NUL, then one more NUL (the empty line)
  kRawHeadersCrlf,  // the same lines, each followed by CR LF, then one more CR LF
  kContentLength,   // the Content-Length value as sent (kErrorHttpHeaderNotFound when absent)
  kLocation,        // the Location value (kErrorHttpHeaderNotFound when absent)
  kUrl,             // the URL of the final response (after redirects)
};

// kErrorIncorrectHandleState when no response has arrived.
Status QueryInfo(const Request& request, Info info, std::string* out);
// The value of the first header `name` (any case) of the final response.
Status QueryHeader(const Request& request, std::string_view name, std::string* out);

// Reads the next piece of the body: fills all `size` bytes unless the body
// ends or fails first, waiting as long as the receive time-out allows
// between two arrivals, so the pieces of a body are the same on every run;
// 0 bytes with kOk at the end of the body. A failure after part of the piece
// gives the bytes first and the error at the next call. The layer holds at
// most one network buffer of the body at any time.
Status ReadFile(Request& request, void* buffer, std::size_t size, std::size_t* bytes_read);

// Makes a SendRequest or ReadFile running on another thread return
// kErrorOperationCancelled promptly, and every later one on this request too.
void CancelRequest(Request& request);

// libcurl's description of the last failure on this request (may be empty).
std::string ErrorDetail(const Request& request);

// ---- URL canonicalisation ----------------------------------------------------

// Browser-mode canonicalisation of an object name or URL: in the part before
// the first '?' or '#', "." and ".." segments are resolved, blanks, control
// bytes, bytes above 0x7E and the unsafe characters " < > \ ^ ` { | } are
// percent-escaped, and a '%' that does not start an escape becomes "%25";
// the part from '?' or '#' on is left as it is. Trailing white space is
// dropped when there is no '?' or '#'. Existing escapes are never decoded.
Status CanonicalizeUrl(std::string_view url, std::string* out);

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_INET_H_
