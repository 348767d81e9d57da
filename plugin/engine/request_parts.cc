/*
 * Turns configured texts into header lines and into the bytes of a multipart body. A body grows by
 * appending in a fixed order: the text parts, then for each file its head, its contents from the
 * caller and the part end, and last the closing line, all with one boundary. The rebuilt headers
 * feed the URL-encoded check and give the text that the new content-type line is added to. Nothing
 * is kept between calls.
 */
#include "engine/request_parts.h"

#include <chrono>

#include "support/encoders.h"

namespace kestrel::engine {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01 (UTC).
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

constexpr char kCrLf[] = "\r\n";

// True when `line` begins with the ASCII `prefix`, ignoring the case of letters.
bool StartsWithNoCase(const WideText& line, const char16_t* prefix) {
  int n = 0;
  while (prefix[n] != 0) ++n;
  if (line.Length() < n) return false;
  return line.Left(n).CompareNoCase(prefix) == 0;
}

// Appends each unit of a byte text (units 0 to 255) as one byte.
void AppendByteUnits(std::string& out, const WideText& bytes) {
  for (char16_t unit : bytes.View()) out.push_back(static_cast<char>(unit & 0xFF));
}

void AppendBoundaryLine(std::string& body, const WideText& boundary) {
  body += "--";
  AppendAnsi(body, boundary);
  body += kCrLf;
}

}  // namespace

std::uint64_t CurrentFileTime() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds divided by 100 give the 100-nanosecond unit: one second after 1970 is 10000000
  // ticks, so the result is 116444736010000000.
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return kUnixEpochAsFileTime + static_cast<std::uint64_t>(ticks);
}

WideText MultipartBoundary(std::uint64_t fileTime) {
  // The zero padding keeps the length fixed: high half 1 and low half 0x23 end the text with
  // 0000000100000023.
  return WideText::Formatted(u"%s%08x%08x", u"----------boundary----------",
                             static_cast<unsigned>(fileTime >> 32),
                             static_cast<unsigned>(fileTime & 0xFFFFFFFFu));
}

std::vector<WideText> SplitLineList(const WideText& text) {
  std::vector<WideText> items;
  if (text.IsEmpty()) return items;
  std::u16string_view all = text.View();
  std::size_t start = 0;
  // Runs one past the end so that the last piece is stored too. CR and LF each split, so "a\r\nb"
  // gives "a", "" and "b".
  for (std::size_t i = 0; i <= all.size(); ++i) {
    if (i == all.size() || all[i] == u'\r' || all[i] == u'\n') {
      items.emplace_back(all.data() + start, static_cast<int>(i - start));
      start = i + 1;
    }
  }
  return items;
}

std::vector<FileField> AssignFileFields(const WideText& names, const WideText& paths) {
  std::vector<WideText> nameList = SplitLineList(names);
  std::vector<WideText> pathList = SplitLineList(paths);
  std::vector<FileField> fields;
  fields.reserve(pathList.size());
  WideText current;
  for (std::size_t i = 0; i < pathList.size(); ++i) {
    // Names "a", "", "b" with four paths give a, a, b, b; names beyond the last path are ignored.
    if (i < nameList.size() && !nameList[i].IsEmpty()) current = nameList[i];
    fields.push_back(FileField{current, pathList[i]});
  }
  return fields;
}

MultipartHeaders RebuildMultipartHeaders(const WideText& headers) {
  MultipartHeaders result;
  for (WideText& line : SplitLineList(headers)) {
    // Trimmed before the prefix tests, so an indented header line is recognised as well.
    line.Trim();
    if (line.IsEmpty()) continue;
    if (StartsWithNoCase(line, u"Content-type:")) {
      result.contentTypeLine = line;
      result.hasContentType = true;
    } else if (!StartsWithNoCase(line, u"Content-disposition:")) {
      result.text.Append(line).Append(u"\r\n");
    }
  }
  return result;
}

bool NamesUrlEncodedForm(const MultipartHeaders& headers) {
  if (!headers.hasContentType) return false;
  WideText lower = headers.contentTypeLine;
  lower.ToLower();
  // A substring search, so parameters such as a charset after the type do no harm.
  return lower.Find(u"application/x-www-form-urlencoded") >= 0;
}

WideText MultipartContentTypeLine(const WideText& boundary) {
  return WideText(u"Content-Type: multipart/form-data; boundary=") + boundary + u"\r\n";
}

void AppendAnsi(std::string& out, const WideText& text) {
  out.append(text.Ansi(), static_cast<std::size_t>(text.AnsiLength()));
}

void AppendQuotedValue(std::string& out, const WideText& text) {
  std::string bytes;
  AppendAnsi(bytes, text);
  // Works on the converted bytes, so a quote or line break that the ANSI conversion yields is
  // escaped too.
  for (char c : bytes) {
    switch (c) {
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case '"':
        out += "%22";
        break;
      default:
        out += c;
    }
  }
}

void AppendTextParts(std::string& body, const WideText& boundary, const WideText& requestData) {
  // Without this return the loop would write one nameless part for an empty text.
  if (requestData.IsEmpty()) return;
  std::u16string_view all = requestData.View();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= all.size(); ++i) {
    if (i < all.size() && all[i] != u'&') continue;
    std::u16string_view piece = all.substr(start, i - start);
    start = i + 1;
    // Only the first "=" separates: "a=1=2" has the value "1=2". A piece without one is all name
    // with an empty value, and an empty piece between two "&" still makes a part.
    std::size_t equals = piece.find(u'=');
    std::u16string_view name = piece.substr(0, equals);
    std::u16string_view value =
        equals == std::u16string_view::npos ? std::u16string_view() : piece.substr(equals + 1);

    AppendBoundaryLine(body, boundary);
    body += "Content-Disposition: form-data; name=\"";
    AppendQuotedValue(body, WideText(name.data(), static_cast<int>(name.size())));
    body += "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    WideText decoded = UrlDecode(WideText(value.data(), static_cast<int>(value.size())));
    // The units are UTF-8 bytes already; AppendAnsi would convert them a second time and stop at a
    // NUL.
    AppendByteUnits(body, Utf8Bytes(decoded));
    body += kCrLf;
  }
}

void AppendFilePartHead(std::string& body, const WideText& boundary, const FileField& field,
                        const WideText& mimeType) {
  AppendBoundaryLine(body, boundary);
  body += "Content-disposition: form-data; name=\"";
  AppendQuotedValue(body, field.name);
  body += "\"; filename=\"";
  AppendQuotedValue(body, field.path);
  body += "\"\r\nContent-type: ";
  AppendAnsi(body, mimeType);
  body += "\r\n\r\n";
}

void AppendPartEnd(std::string& body) {
  body += kCrLf;
}

void AppendClosingLine(std::string& body, const WideText& boundary) {
  // The boundary must start a line; the CR LF before it comes from the preceding part's end.
  body += "--";
  AppendAnsi(body, boundary);
  body += "--\r\n";
}

bool WantsBasicAuthorization(const WideText& headerText, const WideText& user,
                             const WideText& password) {
  // One of the two is enough: a user without a password is sent as "user:".
  if (user.IsEmpty() && password.IsEmpty()) return false;
  WideText upper = headerText;
  upper.ToUpper();
  return upper.Find(u"AUTHORIZATION:") < 0;
}

WideText BasicAuthorizationLine(const WideText& user, const WideText& password) {
  // User "a" and password "b" give "a:b", which is YTpi in Base64.
  WideText credentials = user + u":" + password;
  return WideText(u"Authorization: Basic ") + Base64Encode(credentials.Ansi()) + u"\r\n";
}

}  // namespace kestrel::engine
