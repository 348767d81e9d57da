// The layer's pure parts: header blocks, header text, canonicalisation,
// proxy choice, redirect rules, status mapping.
#include <gtest/gtest.h>

#include "platform/http/curl_status.h"
#include "platform/http/header_block.h"
#include "platform/http/header_text.h"
#include "platform/http/inet.h"
#include "platform/http/proxy_config.h"
#include "platform/http/redirect.h"

namespace kestrel::inet {
namespace {

// AddLine returns true only for the blank line that ends a block. A status line after an interim
// block starts afresh, so nothing of the 100 is left in the joined text.
TEST(HeaderBlockTest, KeepsOnlyTheLastBlockAndEndsAtItsBlankLine) {
  HeaderBlock block;
  EXPECT_FALSE(block.AddLine("HTTP/1.1 100 Continue\r\n"));
  EXPECT_TRUE(block.AddLine("\r\n"));  // ends a block, but an interim one
  // The interim status stays readable until the next status line replaces it.
  EXPECT_EQ(block.status(), 100);
  EXPECT_FALSE(block.AddLine("HTTP/1.1 404 Not  Found\r\n"));
  EXPECT_FALSE(block.AddLine("Content-Length:  12 \r\n"));
  EXPECT_FALSE(block.AddLine("X-A: 1\r\n"));
  EXPECT_TRUE(block.AddLine("\r\n"));
  EXPECT_EQ(block.status(), 404);
  EXPECT_EQ(block.reason(), "Not  Found");
  // Find ignores case in the name and trims the value, whereas Join below gives the line back with
  // its blanks.
  EXPECT_EQ(block.Find("content-length").value_or("?"), "12");
  EXPECT_FALSE(block.Find("X-B"));
  // Trailers after the end change nothing.
  EXPECT_FALSE(block.AddLine("X-Trailer: t\r\n"));
  EXPECT_FALSE(block.AddLine("\r\n"));
  // Join puts its separator in place of each CRLF and adds one more for the blank line. The double
  // space in the reason survives.
  EXPECT_EQ(block.Join("\n"), "HTTP/1.1 404 Not  Found\nContent-Length:  12 \nX-A: 1\n\n");
}

// The protocol name matches in either case, and its version may be absent, but a longer word such
// as HTTPS is refused. The status is exactly three digits: 20x and 2000 fail, while 200OK gives
// 200 and "OK". Blanks before the name and around the number are skipped, and the reason may be
// empty.
TEST(HeaderBlockTest, StatusLines) {
  struct Case {
    const char* line;
    bool ok;
    int status;
    const char* reason;
  } cases[] = {
      {"HTTP/1.1 200 OK", true, 200, "OK"},
      {"HTTP/1.0 302", true, 302, ""},
      {"HTTP/1.1 299 ", true, 299, ""},
      {"HTTP/1.1 20x OK", false, 0, ""},
      {"HTTP/1.1 2000 OK", false, 0, ""},
      {"HTTPS/1.1 200 OK", false, 0, ""},
      {"X-Header: HTTP/1.1 200", false, 0, ""},
      {"http/1.1 200 OK", true, 200, "OK"},
      {"HTTP/1.1 200OK", true, 200, "OK"},
      {"HTTP/1.1 200\tOK", true, 200, "OK"},
      {"HTTP 404 Gone", true, 404, "Gone"},
      {" HTTP/1.1  301  Moved", true, 301, "Moved"},
      {"HTTP/1.1", false, 0, ""},
  };
  for (const Case& c : cases) {
    int status = 0;
    std::string reason;
    EXPECT_EQ(ParseStatusLine(c.line, &status, &reason), c.ok) << c.line;
    // The outputs are compared only for lines that parse.
    if (c.ok) {
      EXPECT_EQ(status, c.status) << c.line;
      EXPECT_EQ(reason, c.reason) << c.line;
    }
  }
}

TEST(HeaderTextTest, SplitsAtAnyLineEndAndRefusesMalformedLines) {
  std::vector<HeaderLine> lines;
  // LF, CR and CRLF each end a line, and empty lines between headers are dropped, which leaves A,
  // B and C.
  ASSERT_EQ(ParseHeaderText("A: 1\nB:\r\rC:3\r\n\r\n", &lines), kOk);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].line, "A: 1");
  // A header without a value is kept and marked, not dropped.
  EXPECT_TRUE(lines[1].empty_value);
  EXPECT_EQ(lines[2].name, "C");
  // In turn: no colon, an empty name, a blank inside the name, a blank before it.
  for (const char* bad : {"A 1", ": x", "A B: 1", " A: 1"}) {
    std::vector<HeaderLine> none;
    EXPECT_EQ(ParseHeaderText(bad, &none), kErrorHttpInvalidHeader) << bad;
    EXPECT_TRUE(none.empty());
  }
  std::vector<HeaderLine> nul;
  // The explicit length keeps the NUL in the view. As a plain C string the text would end at "A:
  // x", which is valid.
  EXPECT_EQ(ParseHeaderText(std::string_view("A: x\0y", 6), &nul), kErrorHttpInvalidHeader);
  // Names compare without regard to case, so "a" replaces "A" in its place and the count stays at
  // 3.
  PutHeaderLine(&lines, HeaderLine{"a", "a: 2", false});
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].line, "a: 2");
}

// Only the path is rewritten; from the first ? or # on, the text stays as it is, trailing blank
// included. Dot segments are resolved without climbing above the root, and trailing blanks of a
// path go. An escape with two hex digits is kept and any other % becomes %25: in /%41%zz% the
// first stays, the other two change.
TEST(CanonicalizeTest, BrowserMode) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a b.html", "/a%20b.html"},
      {"/a/./b/../c", "/a/c"},
      {"/a/b/..", "/a/"},
      {"/../x", "/x"},
      {"/%41%zz%", "/%41%25zz%25"},
      {"/\"<>\\^`{|}", "/%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"/caf\xE9", "/caf%E9"},
      {"/tab\there", "/tab%09here"},
      {"/trailing  ", "/trailing"},
      {"/q?a b&c=d e ", "/q?a b&c=d e "},
      {"/f#frag ment", "/f#frag ment"},
      {"/p a/../x?y", "/x?y"},
      {"http://host", "http://host/"},
      {"http://host/a/../b c", "http://host/b%20c"},
      {"rel/./x y", "rel/x%20y"},
      {"/keep~!$&'()*+,;=:@", "/keep~!$&'()*+,;=:@"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(CanonicalizeUrl(c.in, &out), kOk);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// One config is parsed into again and again, and each parse replaces what the last one left. An
// empty result of ProxyFor means a direct connection; its second argument says whether the request
// is https.
TEST(ProxyConfigTest, ProxyTextsAndBypass) {
  ProxyConfig config;
  ASSERT_EQ(ParseProxyConfig(AccessMode::kNamedProxy, "proxy.local:3128", "", &config), kOk);
  // A proxy named without a scheme serves both http and https.
  EXPECT_EQ(ProxyFor(config, false, "x"), "http://proxy.local:3128");
  EXPECT_EQ(ProxyFor(config, true, "x"), "http://proxy.local:3128");

  // Entries may be separated by semicolons or blanks. A scheme prefix and trailing slash are taken
  // off the address, and the socks entry is passed over because others are usable.
  ASSERT_EQ(ParseProxyConfig(AccessMode::kNamedProxy, "http=a:1;https=http://b:2/ socks=c:3",
                             "*.example.com <local> 10.*", &config),
            kOk);
  EXPECT_EQ(ProxyFor(config, false, "host.org"), "http://a:1");
  EXPECT_EQ(ProxyFor(config, true, "host.org"), "http://b:2");
  EXPECT_EQ(ProxyFor(config, false, "www.EXAMPLE.com"), "");
  // <local> covers names without a dot.
  EXPECT_EQ(ProxyFor(config, false, "intranet"), "");
  EXPECT_EQ(ProxyFor(config, false, "10.1.2.3"), "");
  // A pattern has to match from the first character, so 10.* does not cover 110.1.2.3.
  EXPECT_EQ(ProxyFor(config, false, "110.1.2.3"), "http://a:1");

  ASSERT_EQ(ParseProxyConfig(AccessMode::kNamedProxy, "http=a:1", "", &config), kOk);
  // With only an http entry, https goes direct; the https proxy of the earlier parse is gone.
  EXPECT_EQ(ProxyFor(config, true, "h"), "");
  // Passing over socks leaves no proxy at all here, and that is an error, not a direct connection.
  EXPECT_EQ(ParseProxyConfig(AccessMode::kNamedProxy, "socks=c:3", "", &config),
            kErrorInvalidParameter);
  EXPECT_EQ(ParseProxyConfig(AccessMode::kNamedProxy, "a b@c:1", "", &config), kOk);
  EXPECT_EQ(ProxyFor(config, false, "h"), "http://a:80");  // "b@c:1" is not a usable proxy

  // A proxy without a port is on port 80.
  ASSERT_EQ(ParseProxyConfig(AccessMode::kPreconfig, "proxyhost", "", &config), kOk);
  EXPECT_EQ(ProxyFor(config, false, "h"), "http://proxyhost:80");
  // The colons within the brackets belong to the address; only one after the closing bracket
  // starts a port.
  ASSERT_EQ(ParseProxyConfig(AccessMode::kNamedProxy, "[::1]", "", &config), kOk);
  EXPECT_EQ(ProxyFor(config, false, "h"), "http://[::1]:80");
  ASSERT_EQ(ParseProxyConfig(AccessMode::kNamedProxy, "[::1]:3128", "", &config), kOk);
  EXPECT_EQ(ProxyFor(config, false, "h"), "http://[::1]:3128");

  ASSERT_EQ(ParseProxyConfig(AccessMode::kPreconfig, "", "", &config), kOk);
  EXPECT_EQ(ProxyFor(config, false, "h"), "");
  ASSERT_EQ(ParseProxyConfig(AccessMode::kPreconfig, "p:8080", "", &config), kOk);
  EXPECT_EQ(ProxyFor(config, false, "h"), "http://p:8080");
  // Direct access ignores the proxy text.
  ASSERT_EQ(ParseProxyConfig(AccessMode::kDirect, "p:8080", "", &config), kOk);
  EXPECT_EQ(ProxyFor(config, false, "h"), "");
}

TEST(RedirectTest, ResolvesLocationsAgainstTheCurrentTarget) {
  // The object has a query and a blank in its last segment. A relative location replaces that
  // whole segment: next?y=2 gives /dir/next?y=2, and ../up gives /up. A location naming a host
  // does not inherit port 8080 but takes its scheme's default, so //cdn.example/x goes to port 80.
  // User info and fragment are dropped, and IPv6 hosts are held without brackets.
  Target current{false, "server", 8080, "/dir/page a?x=1"};
  struct Case {
    const char* location;
    bool ok;
    bool secure;
    const char* host;
    int port;
    const char* object;
  } cases[] = {
      {"/other", true, false, "server", 8080, "/other"},
      {"next?y=2", true, false, "server", 8080, "/dir/next?y=2"},
      {"../up", true, false, "server", 8080, "/up"},
      {"https://secure.example/p", true, true, "secure.example", 443, "/p"},
      {"http://user:pw@h:81/a b#frag", true, false, "h", 81, "/a%20b"},
      {"//cdn.example/x", true, false, "cdn.example", 80, "/x"},
      {"http://[::1]:90/v6", true, false, "::1", 90, "/v6"},
      {"ftp://h/x", false, false, "", 0, ""},
      {"", false, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    std::optional<Target> next = ResolveLocation(current, c.location);
    ASSERT_EQ(next.has_value(), c.ok) << c.location;
    if (!c.ok) continue;
    EXPECT_EQ(next->secure, c.secure) << c.location;
    EXPECT_EQ(next->host, c.host) << c.location;
    EXPECT_EQ(next->port, c.port) << c.location;
    EXPECT_EQ(next->object, c.object) << c.location;
  }
  // The brackets come back when a URL is written, and the port is written even when it is the
  // default.
  EXPECT_EQ(AbsoluteUrl(Target{false, "::1", 80, "/x"}), "http://[::1]:80/x");
  // The origin form ends at the root slash, whatever the object was.
  EXPECT_EQ(OriginUrl(Target{true, "h", 443, "/x"}), "https://h:443/");
}

TEST(RedirectTest, SchemeChangesNeedTheirFlags) {
  Target http{false, "h", 80, "/"};
  Target https{true, "h", 443, "/"};
  // A change of scheme needs its flag in either direction: to https it must be added to the plain
  // set, while the https set already allows the way to http.
  EXPECT_FALSE(DecideRedirect(302, kHttpRequestFlags, http, https, "GET"));
  EXPECT_TRUE(
      DecideRedirect(302, kHttpRequestFlags | kFlagIgnoreRedirectToHttps, http, https, "GET"));
  EXPECT_FALSE(DecideRedirect(302, kHttpRequestFlags | kFlagSecure, https, http, "GET"));
  EXPECT_TRUE(DecideRedirect(302, kHttpsRequestFlags, https, http, "GET"));
  EXPECT_TRUE(DecideRedirect(302, kHttpsRequestFlags, https, https, "GET"));
  // The flag against automatic redirects wins even where the scheme stays the same.
  EXPECT_FALSE(DecideRedirect(302, kHttpsRequestFlags | kFlagNoAutoRedirect, https, https, "GET"));
  // 300, 304, 305 and 306 are not followed although they are in the 3xx range.
  for (int status : {300, 304, 305, 306, 200, 404}) {
    EXPECT_FALSE(DecideRedirect(status, kHttpRequestFlags, http, http, "GET")) << status;
  }
  // Both ends are http, so no flags are needed. 303 turns other verbs into GET but leaves HEAD
  // alone; 301 turns POST into GET, 302 leaves PUT as it is, and 307 keeps the body.
  EXPECT_EQ(DecideRedirect(303, 0, http, http, "HEAD")->verb, "HEAD");
  EXPECT_EQ(DecideRedirect(303, 0, http, http, "PUT")->verb, "GET");
  EXPECT_EQ(DecideRedirect(302, 0, http, http, "PUT")->verb, "PUT");
  EXPECT_EQ(DecideRedirect(301, 0, http, http, "POST")->verb, "GET");
  EXPECT_TRUE(DecideRedirect(307, 0, http, http, "POST")->keep_body);
}

// The verify number splits CURLE_PEER_FAILED_VERIFICATION: 0 gives the name error, 10 the date
// error, 20 the unknown authority and 23 the general certificate error. The last row stands for
// codes without an entry of their own, which become kErrorInternal.
TEST(StatusTest, CurlCodesMapToTheLayersNumbers) {
  struct Case {
    CURLcode code;
    long verify;
    Status status;
  } cases[] = {
      {CURLE_OK, 0, kOk},
      {CURLE_OPERATION_TIMEDOUT, 0, kErrorTimeout},
      {CURLE_COULDNT_RESOLVE_HOST, 0, kErrorNameNotResolved},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, kErrorNameNotResolved},
      {CURLE_COULDNT_CONNECT, 0, kErrorCannotConnect},
      {CURLE_PARTIAL_FILE, 0, kErrorConnectionAborted},
      {CURLE_RECV_ERROR, 0, kErrorConnectionAborted},
      {CURLE_SEND_ERROR, 0, kErrorConnectionReset},
      {CURLE_GOT_NOTHING, 0, kErrorHttpInvalidServerResponse},
      {CURLE_WEIRD_SERVER_REPLY, 0, kErrorHttpInvalidServerResponse},
      {CURLE_SSL_CONNECT_ERROR, 0, kErrorSecurityChannelError},
      {CURLE_PEER_FAILED_VERIFICATION, 0, kErrorSecCertCnInvalid},
      {CURLE_PEER_FAILED_VERIFICATION, 10, kErrorSecCertDateInvalid},
      {CURLE_PEER_FAILED_VERIFICATION, 20, kErrorInvalidCa},
      {CURLE_PEER_FAILED_VERIFICATION, 23, kErrorSecInvalidCert},
      {CURLE_URL_MALFORMAT, 0, kErrorInvalidUrl},
      {CURLE_ABORTED_BY_CALLBACK, 0, kErrorOperationCancelled},
      {CURLE_FTP_WEIRD_PASS_REPLY, 0, kErrorInternal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusFromCurl(c.code, c.verify), c.status) << c.code << "/" << c.verify;
  }
  EXPECT_EQ(StatusName(kErrorTimeout), "ERROR_INTERNET_TIMEOUT");
  // A number outside the layer's own still gets a name, so log text is never empty.
  EXPECT_EQ(StatusName(4242), "UNKNOWN");
  EXPECT_FALSE(StatusMessage(kErrorInvalidCa).empty());
}

}  // namespace
}  // namespace kestrel::inet
