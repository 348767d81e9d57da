/*
 * Builds the proxy server string and its bypass list from the user's settings. A disabled proxy
 * leaves both strings empty. Otherwise both are taken over, and an empty bypass list is filled
 * from the environment when the environment names the same server. That text is split into
 * entries, and each is translated by its form (star, network, bracketed address, name) or skipped.
 * No state is kept between calls.
 */
#include "engine/system_proxy.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/lifecycle.h"
#include "platform/registry/proxy_env.h"
#include "system/default_proxy.h"

namespace kestrel::engine {
namespace {

// The items are views into the text, so the text has to outlive them. Runs of separators leave
// empty items, which are dropped: "a, b" gives "a" and "b".
std::vector<std::string_view> SplitNoProxy(std::string_view text) {
  std::vector<std::string_view> items;
  while (!text.empty()) {
    std::size_t end = text.find_first_of(", \t");
    std::string_view item = text.substr(0, end);
    if (!item.empty()) items.push_back(item);
    // The end is tested first because npos + 1 wraps to 0, which would hand back the same text and
    // loop forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return items;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "10.1.0.0/16" as "10.1.*"; nothing for other prefix lengths or forms.
std::optional<std::string> NetworkPattern(std::string_view address, std::string_view prefix) {
  // Two digits at most keep the number within 0 to 99, so atoi cannot overflow.
  if (!AllDigits(prefix) || prefix.size() > 2) return std::nullopt;
  const int bits = std::atoi(std::string(prefix).c_str());
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t dot = address.find('.');
    parts.push_back(address.substr(0, dot));
    if (dot == std::string_view::npos) break;
    address.remove_prefix(dot + 1);
  }
  if (parts.size() != 4) return std::nullopt;
  std::string pattern;
  for (int i = 0; i < bits / 8; ++i) {
    if (!AllDigits(parts[static_cast<std::size_t>(i)])) return std::nullopt;
    if (i > 0) pattern += '.';
    pattern += parts[static_cast<std::size_t>(i)];
  }
  if (bits < 32) pattern += ".*";
  return pattern;
}

void Add(std::string& list, std::string_view entry) {
  if (!list.empty()) list += ';';
  list += entry;
}

// The no_proxy of the environment, lower case first as most tools read it.
std::string EnvironmentNoProxy() {
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  }
  return std::string();
}

}  // namespace

std::string BypassListFromNoProxy(std::string_view noProxy) {
  std::string list;
  for (std::string_view entry : SplitNoProxy(noProxy)) {
    if (entry == "*") {
      Add(list, "*");
      continue;
    }
    // Bytes that the bypass list gives a meaning of its own are not names.
    if (entry.find_first_of(";*<>") != std::string_view::npos) continue;
    if (std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
      if (auto pattern = NetworkPattern(entry.substr(0, slash), entry.substr(slash + 1))) {
        Add(list, *pattern);
      }
      continue;
    }
    if (entry.front() == '[') {  // "[::1]" or "[::1]:port"
      std::size_t close = entry.find(']');
      if (close == std::string_view::npos) continue;
      Add(list, entry.substr(1, close - 1));
      continue;
    }
    // One colon: "host:port"; more: an IPv6 address without brackets.
    if (std::size_t colon = entry.find(':');
        colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
      // ".example.com:8080" is cut to ".example.com" here, and loses its dot below.
      entry = entry.substr(0, colon);
    }
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    // "." and ":80" have nothing left by now; without this check they would add an empty entry and
    // "*.".
    if (entry.empty()) continue;
    Add(list, entry);
    if (entry.find(':') == std::string_view::npos) Add(list, "*." + std::string(entry));
  }
  return list;
}

SystemProxy ReadSystemProxy() {
  const DefaultProxy settings = ReadDefaultProxy();
  SystemProxy proxy;
  if (!settings.enabled) return proxy;
  proxy.server = AnsiString(settings.server);
  proxy.bypass = AnsiString(settings.bypass);
  if (proxy.bypass.empty()) {
    // The registry shows the environment's proxy when the settings name none;
    // the environment's own list of exceptions then goes with it.
    const std::optional<std::string> fromEnvironment = EnvironmentProxyServer();
    // The exceptions belong to the environment's own proxy. If the settings name another server,
    // the bypass list stays empty.
    if (fromEnvironment && *fromEnvironment == proxy.server) {
      proxy.bypass = BypassListFromNoProxy(EnvironmentNoProxy());
    }
  }
  return proxy;
}

}  // namespace kestrel::engine
