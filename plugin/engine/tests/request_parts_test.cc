// The pure pieces of request composition: boundary, file field pairing,
// multipart header rebuild, text parts and the authorization rule.
#include "engine/request_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::engine {
namespace {

std::u16string U(const WideText& t) {
  return std::u16string(t.View());
}

TEST(MultipartBoundary, PrefixAndBothHalvesInLowerHex) {
  WideText b = MultipartBoundary(0x01D9ABCD00EF1234ULL);
  EXPECT_EQ(U(b), u"----------boundary----------01d9abcd00ef1234");
  EXPECT_EQ(b.Length(), 44);
  EXPECT_EQ(U(MultipartBoundary(0)), u"----------boundary----------0000000000000000");
}

TEST(MultipartBoundary, CurrentTimeCountsFrom1601) {
  // 2020-01-01 as a count of 100 ns since 1601 is 132223104000000000.
  EXPECT_GT(CurrentFileTime(), 132223104000000000ULL);
  EXPECT_EQ(MultipartBoundary(CurrentFileTime()).Length(), 44);
}

TEST(SplitLineList, EveryPieceCountsExceptForAnEmptyText) {
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> items;
  } cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\nb", {u"a", u"b"}},
      {u"a\r\nb", {u"a", u"", u"b"}},
      {u"a\n", {u"a", u""}},
      {u"\n", {u"", u""}},
      {u"a\rb\r", {u"a", u"b", u""}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> got;
    for (const WideText& t : SplitLineList(WideText(c.text))) got.push_back(U(t));
    EXPECT_EQ(got, c.items) << std::string(c.text,
                                           c.text + std::char_traits<char16_t>::length(c.text));
  }
}

TEST(AssignFileFields, NamesCarryOverAndSurplusNamesAreUnused) {
  struct Case {
    const char16_t* names;
    const char16_t* paths;
    std::vector<std::pair<std::u16string, std::u16string>> fields;
  } cases[] = {
      {u"f", u"/a\n/b", {{u"f", u"/a"}, {u"f", u"/b"}}},
      {u"f\ng", u"/a", {{u"f", u"/a"}}},
      {u"f\n\nh", u"/a\n/b\n/c", {{u"f", u"/a"}, {u"f", u"/b"}, {u"h", u"/c"}}},
      {u"", u"/a", {{u"", u"/a"}}},
      {u"f", u"", {}},
      {u"\ng", u"/a\n/b", {{u"", u"/a"}, {u"g", u"/b"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::u16string, std::u16string>> got;
    for (const FileField& f : AssignFileFields(WideText(c.names), WideText(c.paths)))
      got.emplace_back(U(f.name), U(f.path));
    EXPECT_EQ(got, c.fields);
  }
}

TEST(RebuildMultipartHeaders, TrimsDropsAndRemembersTheLastContentType) {
  MultipartHeaders h = RebuildMultipartHeaders(
      WideText(u"  X-One: 1 \r\n\r\ncontent-type: text/plain\n"
               u"CONTENT-DISPOSITION: inline\rContent-Type: application/x-www-form-urlencoded\n"
               u"X-Two: 2"));
  EXPECT_EQ(U(h.text), u"X-One: 1\r\nX-Two: 2\r\n");
  EXPECT_TRUE(h.hasContentType);
  EXPECT_EQ(U(h.contentTypeLine), u"Content-Type: application/x-www-form-urlencoded");
  EXPECT_TRUE(NamesUrlEncodedForm(h));
}

TEST(RebuildMultipartHeaders, UrlEncodedTestNeedsTheLineAndIgnoresCase) {
  EXPECT_FALSE(NamesUrlEncodedForm(RebuildMultipartHeaders(WideText(u"X-A: 1\n"))));
  EXPECT_FALSE(NamesUrlEncodedForm(RebuildMultipartHeaders(WideText(u""))));
  EXPECT_FALSE(NamesUrlEncodedForm(
      RebuildMultipartHeaders(WideText(u"Content-Type: application/x-www-form-urlencoded\n"
                                       u"Content-Type: text/plain\n"))));
  EXPECT_TRUE(NamesUrlEncodedForm(
      RebuildMultipartHeaders(WideText(u"CONTENT-TYPE: Application/X-WWW-Form-UrlEncoded\n"))));
  // A header named only similarly is kept, not taken for the content type.
  MultipartHeaders h = RebuildMultipartHeaders(WideText(u"Content-typeX: 1\n"));
  EXPECT_FALSE(h.hasContentType);
  EXPECT_EQ(U(h.text), u"Content-typeX: 1\r\n");
}

TEST(AppendTextParts, LayoutDecodingAndEmptyPieces) {
  WideText boundary(u"BND");
  std::string body;
  AppendTextParts(body, boundary, WideText(u"x=%C3%A9&flag&&b=1+2%3D3"));
  const std::string part = "Content-Type: text/plain; charset=utf-8\r\n\r\n";
  std::string expected = "--BND\r\nContent-Disposition: form-data; name=\"x\"\r\n" + part +
                         "\xC3\xA9\r\n"
                         "--BND\r\nContent-Disposition: form-data; name=\"flag\"\r\n" +
                         part +
                         "\r\n"
                         "--BND\r\nContent-Disposition: form-data; name=\"\"\r\n" +
                         part +
                         "\r\n"
                         "--BND\r\nContent-Disposition: form-data; name=\"b\"\r\n" +
                         part + "1 2=3\r\n";
  EXPECT_EQ(body, expected);

  std::string none;
  AppendTextParts(none, boundary, WideText(u""));
  EXPECT_EQ(none, "");
}

TEST(AppendTextParts, NamesStayEncodedAndValuesBecomeUtf8) {
  std::string body;
  // The name is not decoded; a value unit outside ASCII is sent as UTF-8.
  AppendTextParts(body, WideText(u"B"), WideText(u"a%41=\u00e9"));
  EXPECT_NE(body.find("name=\"a%41\""), std::string::npos);
  EXPECT_NE(body.find("\r\n\r\n\xC3\xA9\r\n"), std::string::npos);
}

TEST(FileParts, LowerCaseSecondWordsAndThePathAsConfigured) {
  std::string body;
  AppendFilePartHead(body, WideText(u"B"), FileField{WideText(u"up"), WideText(u"/t/a b.txt")},
                     WideText(u"text/plain"));
  body += "xyz";
  AppendPartEnd(body);
  AppendClosingLine(body, WideText(u"B"));
  EXPECT_EQ(body,
            "--B\r\nContent-disposition: form-data; name=\"up\"; filename=\"/t/a b.txt\"\r\n"
            "Content-type: text/plain\r\n\r\nxyz\r\n--B--\r\n");
}

TEST(Authorization, RuleAndLine) {
  struct Case {
    const char16_t* headers;
    const char16_t* user;
    const char16_t* password;
    bool wanted;
  } cases[] = {
      {u"", u"", u"", false},
      {u"", u"u", u"", true},
      {u"", u"", u"p", true},
      {u"X: 1\r\n", u"u", u"p", true},
      {u"authorization: Bearer x\r\n", u"u", u"p", false},
      {u"Proxy-Authorization: Basic x\r\n", u"u", u"p", false},
      {u"X-AuThOrIzAtIoN:1\r\n", u"u", u"p", false},
      {u"Authorization x\r\n", u"u", u"p", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WantsBasicAuthorization(WideText(c.headers), WideText(c.user), WideText(c.password)),
              c.wanted);
  }
  EXPECT_EQ(U(BasicAuthorizationLine(WideText(u"Aladdin"), WideText(u"open sesame"))),
            u"Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
  // Credentials go out in the ANSI code page: é is the single byte E9.
  EXPECT_EQ(U(BasicAuthorizationLine(WideText(u"\u00e9"), WideText(u""))),
            u"Authorization: Basic 6To=\r\n");
}

}  // namespace
}  // namespace kestrel::engine
