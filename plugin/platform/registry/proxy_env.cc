/*
 * Reduces the proxy variables of the environment to a single host and optional port.
 * EnvironmentProxyServer hands each variable that is set to ProxyHostPort, which narrows a view of
 * the text and copies only what is left. A rejected value gives nothing, so the search goes on
 * with the next variable. No result is cached: each call reads the environment again.
 */
#include "platform/registry/proxy_env.h"

#include <cstdlib>

namespace kestrel {
namespace {

constexpr const char* kVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                      "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};

// Longer values are not host names; they are skipped rather than cut.
constexpr std::size_t kMaxProxyText = 1024;

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::optional<std::string> ProxyHostPort(std::string_view url) {
  while (!url.empty() && IsBlank(url.front())) url.remove_prefix(1);
  while (!url.empty() && IsBlank(url.back())) url.remove_suffix(1);
  if (url.empty() || url.size() > kMaxProxyText) return std::nullopt;

  const std::size_t scheme_end = url.find("://");
  // A bare "proxy:8080" has no "://" and skips the scheme check.
  if (scheme_end != std::string_view::npos) {
    const std::string_view scheme = url.substr(0, scheme_end);
    if (!EqualFoldAscii(scheme, "http") && !EqualFoldAscii(scheme, "https")) return std::nullopt;
    url.remove_prefix(scheme_end + 3);
  }
  // The authority ends at the path, query or fragment.
  std::string_view authority = url.substr(0, url.find_first_of("/?#"));
  // User name and password end at the last "@"; they are never passed on.
  const std::size_t at = authority.rfind('@');
  // With the path already cut, "u:p@q@proxy:8080/x" leaves "proxy:8080".
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.back() == ':') authority.remove_suffix(1);
  // ":8080" has no host; a lone ":" is already empty here.
  if (authority.empty() || authority.front() == ':') return std::nullopt;
  for (char c : authority) {
    // Bytes above 0x7F fail either way: they are negative where char is signed, and above '~'
    // where it is not.
    if (c <= ' ' || c > '~') return std::nullopt;
  }
  return std::string(authority);
}

std::optional<std::string> EnvironmentProxyServer() {
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    if (std::optional<std::string> server = ProxyHostPort(value)) return server;
  }
  return std::nullopt;
}

}  // namespace kestrel
