// Redirect targets and rules.
#include "platform/http/redirect.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "platform/http/header_block.h"
#include "platform/http/inet.h"

namespace kestrel::inet {
namespace {

// Turns a Location header value into the next Target and decides whether, and with which method, a
// redirect is followed. ResolveLocation loads the current URL into a libcurl URL handle, sets the
// location on top of it so that relative forms resolve, and reads the parts back. DecideRedirect
// then weighs status, flags, schemes and verb. Nothing is kept between calls, and the two deleters
// free what libcurl allocates on every return path.
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, TextDeleter>;

// A colon can only come from an IPv6 literal, since the port is a field of its own. Host "::1"
// with port 80 thus ends up as "[::1]:80" in OriginUrl.
std::string HostPart(const Target& target) {
  if (target.host.find(':') != std::string::npos) return "[" + target.host + "]";
  return target.host;
}

// Escapes the bytes a URL parser refuses (blanks, controls, non-ASCII);
// everything else, '%' included, is kept.
std::string EscapeForParse(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative, and its shifted value would
    // index before kDigits. As unsigned it gives "%C3".
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) {
      out.push_back('%');
      out.push_back(kDigits[u >> 4]);
      out.push_back(kDigits[u & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> GetPart(CURLU* url, CURLUPart part, unsigned flags) {
  char* raw = nullptr;
  // A part that the URL does not have, such as a missing query, also ends here.
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return std::nullopt;
  CurlText text(raw);
  return std::string(raw);
}

}  // namespace

std::string OriginUrl(const Target& target) {
  return std::string(target.secure ? "https://" : "http://") + HostPart(target) + ":" +
         std::to_string(target.port) + "/";
}

std::string AbsoluteUrl(const Target& target) {
  if (target.object.compare(0, 7, "http://") == 0 || target.object.compare(0, 8, "https://") == 0) {
    return target.object;
  }
  std::string origin = OriginUrl(target);
  origin.pop_back();
  return origin + target.object;
}

bool SameOrigin(const Target& a, const Target& b) {
  return a.secure == b.secure && a.port == b.port && EqualsIgnoreCase(a.host, b.host);
}

std::optional<Target> ResolveLocation(const Target& current, std::string_view location) {
  UrlHandle url(curl_url());
  if (!url) return std::nullopt;
  std::string base = OriginUrl(current);
  // The current path matters for relative locations: "b" against "/a/x" becomes "/a/b", but
  // against the bare origin it would become "/b".
  if (!current.object.empty() && current.object.front() == '/') {
    base.pop_back();
    base += EscapeForParse(current.object);
  }
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  std::string escaped = EscapeForParse(TrimBlanks(location));
  if (escaped.empty()) return std::nullopt;
  // The handle already holds the base, so libcurl resolves a relative URL against it; a complete
  // URL replaces it.
  if (curl_url_set(url.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> scheme = GetPart(url.get(), CURLUPART_SCHEME, 0);
  std::optional<std::string> host = GetPart(url.get(), CURLUPART_HOST, 0);
  // With this flag libcurl reports 80 or 443 when the URL names no port.
  std::optional<std::string> port = GetPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::optional<std::string> path = GetPart(url.get(), CURLUPART_PATH, 0);
  if (!scheme || !host || !port || !path || host->empty()) return std::nullopt;
  Target next;
  if (EqualsIgnoreCase(*scheme, "https")) {
    next.secure = true;
  } else if (!EqualsIgnoreCase(*scheme, "http")) {
    return std::nullopt;
  }
  next.host = *host;
  // libcurl returns IPv6 hosts in brackets, while Target keeps them without; HostPart adds them
  // again.
  if (next.host.size() >= 2 && next.host.front() == '[' && next.host.back() == ']') {
    next.host = next.host.substr(1, next.host.size() - 2);
  }
  int port_number = std::atoi(port->c_str());
  if (port_number <= 0 || port_number > 65535) return std::nullopt;
  next.port = static_cast<std::uint16_t>(port_number);
  // Only path and query are carried over, so a fragment in the location is not sent.
  next.object = path->empty() ? "/" : *path;
  if (std::optional<std::string> query = GetPart(url.get(), CURLUPART_QUERY, 0)) {
    next.object += "?" + *query;
  }
  return next;
}

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Status SchemeChangeRefusal(std::uint32_t flags, const Target& from, const Target& to) {
  if (!from.secure && to.secure && !(flags & kFlagIgnoreRedirectToHttps)) {
    return kErrorHttpToHttpsOnRedir;
  }
  if (from.secure && !to.secure && !(flags & kFlagIgnoreRedirectToHttp)) {
    return kErrorHttpsToHttpOnRedir;
  }
  return kOk;
}

std::optional<RedirectStep> DecideRedirect(int status, std::uint32_t flags, const Target& from,
                                           const Target& to, std::string_view verb) {
  if (flags & kFlagNoAutoRedirect) return std::nullopt;
  if (!IsRedirectStatus(status)) return std::nullopt;
  if (SchemeChangeRefusal(flags, from, to) != kOk) return std::nullopt;
  RedirectStep step{std::string(verb), true};
  // A PUT answered with 301 stays a PUT with its body, while a POST becomes a GET without one. 307
  // and 308 leave both alone.
  if ((status == 303 && verb != "HEAD") || ((status == 301 || status == 302) && verb == "POST")) {
    step.verb = "GET";
    step.keep_body = false;
  }
  return step;
}

}  // namespace kestrel::inet
