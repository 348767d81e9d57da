// Proxy text and bypass list.
#include "platform/http/proxy_config.h"

#include "platform/http/header_block.h"

namespace kestrel::inet {
namespace {

// Turns proxy settings text into one proxy URL per scheme plus a bypass list, then picks the proxy
// for a host. ParseProxyConfig splits both texts at blanks, tabs and semicolons, dropping empty
// items, and normalizes each proxy through ProxyUrl. ProxyFor reads the result without changing
// it, and an empty answer means a direct connection.
std::vector<std::string_view> SplitList(std::string_view text) {
  std::vector<std::string_view> items;
  while (!text.empty()) {
    std::size_t end = text.find_first_of(" \t;");
    std::string_view item = text.substr(0, end);
    if (!item.empty()) items.push_back(item);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return items;
}

// "http://host:port" from "host:port" or "http://host:port"; empty when the
// entry names another kind of proxy or holds bytes a URL cannot carry.
std::string ProxyUrl(std::string_view entry) {
  std::size_t scheme_end = entry.find("://");
  if (scheme_end != std::string_view::npos) {
    if (!EqualsIgnoreCase(entry.substr(0, scheme_end), "http")) return {};
    entry.remove_prefix(scheme_end + 3);
  }
  while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  if (entry.empty()) return {};
  for (char c : entry) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '/' || c == '?' || c == '#' || c == '@') return {};
  }
  // A proxy named without a port listens on 80, as the system settings mean
  // it (libcurl would otherwise pick its own default, 1080).
  bool has_port = entry.front() == '[' ? entry.find("]:") != std::string_view::npos
                                       : entry.find(':') != std::string_view::npos;
  return "http://" + std::string(entry) + (has_port ? "" : ":80");
}

// Shell-style match with '*' only, ASCII case ignored.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
  // star remembers the latest '*' and mark where its match began in the text. On a mismatch that
  // star takes one more character and matching resumes behind it: "*.com" against "a.com.com" uses
  // up the pattern at 5, then retries from 2 and succeeds.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

// Direct access ignores both texts. Unusable entries are skipped, and having no proxy left is an
// error for kNamedProxy alone.
Status ParseProxyConfig(AccessMode access, std::string_view proxy, std::string_view bypass,
                        ProxyConfig* out) {
  ProxyConfig config;
  if (access != AccessMode::kDirect) {
    for (std::string_view entry : SplitList(proxy)) {
      std::size_t equals = entry.find('=');
      if (equals == std::string_view::npos) {
        std::string url = ProxyUrl(entry);
        if (url.empty()) continue;
        // A plain entry fills just the schemes still unset, whereas "http=" and "https="
        // overwrite. "a:1 http=b:2" gives b:2 for http and a:1 for https, in either order.
        if (config.http.empty()) config.http = url;
        if (config.https.empty()) config.https = url;
        continue;
      }
      std::string_view scheme = entry.substr(0, equals);
      std::string url = ProxyUrl(entry.substr(equals + 1));
      if (url.empty()) continue;
      if (EqualsIgnoreCase(scheme, "http")) config.http = url;
      if (EqualsIgnoreCase(scheme, "https")) config.https = url;
    }
    if (access == AccessMode::kNamedProxy && config.http.empty() && config.https.empty()) {
      return kErrorInvalidParameter;
    }
    for (std::string_view entry : SplitList(bypass)) config.bypass.emplace_back(entry);
  }
  *out = std::move(config);
  return kOk;
}

std::string ProxyFor(const ProxyConfig& config, bool secure, std::string_view host) {
  const std::string& proxy = secure ? config.https : config.http;
  if (proxy.empty()) return {};
  for (const std::string& entry : config.bypass) {
    if (EqualsIgnoreCase(entry, "<local>")) {
      // "<local>" covers names without a dot, such as "printer"; the colon test keeps IPv6
      // addresses out.
      if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos) {
        return {};
      }
    } else if (WildcardMatch(entry, host)) {
      return {};
    }
  }
  return proxy;
}

}  // namespace kestrel::inet
