// Following redirects as the request's flags ask.
//
// Redirects are followed by the layer, not by libcurl: CURLOPT_REQUEST_TARGET
// (needed to send object names verbatim) would stick to every redirected
// request, and the rules for methods and schemes are the platform's.
#ifndef KESTREL_PLATFORM_HTTP_REDIRECT_H_
#define KESTREL_PLATFORM_HTTP_REDIRECT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/inet_status.h"

namespace kestrel::inet {

// Where one leg of a request goes.
struct Target {
  bool secure = false;
  std::string host;  // without IPv6 brackets
  std::uint16_t port = 0;
  std::string object;  // request target: path and query (or an absolute URL)
};

// "http://host:port/" (brackets around IPv6 hosts).
std::string OriginUrl(const Target& target);
// "http://host:port" followed by the object (absolute targets stay as they are).
std::string AbsoluteUrl(const Target& target);
bool SameOrigin(const Target& a, const Target& b);

// `location` resolved against `current`; nothing when it is not a usable
// http or https URL. User names and passwords in it are dropped.
std::optional<Target> ResolveLocation(const Target& current, std::string_view location);

// True for the statuses that are followed: 301, 302, 303, 307 and 308.
bool IsRedirectStatus(int status);

// kErrorHttpToHttpsOnRedir or kErrorHttpsToHttpOnRedir when a redirect from
// `from` to `to` changes the scheme in a way `flags` do not allow, else kOk.
Status SchemeChangeRefusal(std::uint32_t flags, const Target& from, const Target& to);

struct RedirectStep {
  std::string verb;
  bool keep_body = false;
};

// Whether a response with `status` leads from `from` to `to`, and with which
// method: 301, 302, 303, 307 and 308 are followed unless kFlagNoAutoRedirect
// is set; http -> https only with kFlagIgnoreRedirectToHttps, https -> http
// only with kFlagIgnoreRedirectToHttp. 303 turns every method but HEAD into
// GET, 301 and 302 turn POST into GET; the body goes with the method.
std::optional<RedirectStep> DecideRedirect(int status, std::uint32_t flags, const Target& from,
                                           const Target& to, std::string_view verb);

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_REDIRECT_H_
