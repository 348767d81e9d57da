// Feeds outside text to the layer's parsers: response header lines, request
// header text, object names, redirect locations and proxy texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/header_block.h"
#include "platform/http/header_text.h"
#include "platform/http/inet.h"
#include "platform/http/proxy_config.h"
#include "platform/http/redirect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel::inet;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  HeaderBlock block;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    block.AddLine(rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  (void)block.Find("Content-Length");
  (void)block.Join("\r\n");

  std::vector<HeaderLine> lines;
  (void)ParseHeaderText(text, &lines);

  std::string canonical;
  (void)CanonicalizeUrl(text, &canonical);

  Target current{false, "host", 80, "/dir/page"};
  if (auto next = ResolveLocation(current, text)) {
    (void)AbsoluteUrl(*next);
    (void)DecideRedirect(302, kHttpsRequestFlags, current, *next, "POST");
  }

  ProxyConfig config;
  if (ParseProxyConfig(AccessMode::kNamedProxy, text, text, &config) == kOk) {
    (void)ProxyFor(config, false, "example.com");
  }
  return 0;
}
