// The pieces a request is composed of, as pure functions of the session's
// configuration texts: the multipart boundary, the pairing of upload paths
// with form field names, the header text of a multipart request, the parts of
// a multipart/form-data body and the Basic authorization line.
//
// Bodies are byte strings; every line text goes out in the ANSI code page.
#ifndef KESTREL_ENGINE_REQUEST_PARTS_H_
#define KESTREL_ENGINE_REQUEST_PARTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/wide_text.h"

namespace kestrel::engine {

// The current system time as 100-nanosecond intervals since 1601-01-01 UTC.
std::uint64_t CurrentFileTime();

// "----------boundary----------" followed by the high and the low 32 bits of
// `fileTime`, each as 8 lower-case hexadecimal digits (44 characters).
WideText MultipartBoundary(std::uint64_t fileTime);

// A list of lines: every CR becomes LF, then the text is split at LF. An
// empty text gives no items; otherwise every piece counts, empty ones and the
// last one included.
std::vector<WideText> SplitLineList(const WideText& text);

struct FileField {
  WideText name;  // form field name (may be empty)
  WideText path;  // local path exactly as configured
};

// Pairs every path with its field name: each path takes the next name of the
// list (none once the list is used up); a non-empty name becomes the current
// one, which paths without a name of their own keep using.
std::vector<FileField> AssignFileFields(const WideText& names, const WideText& paths);

struct MultipartHeaders {
  WideText text;             // the kept lines, each ended by CR LF
  WideText contentTypeLine;  // the last "Content-type:" line removed, trimmed
  bool hasContentType = false;
};

// The header text of a multipart request rebuilt from the configured
// `headers`: lines trimmed, empty ones dropped, "Content-type:" lines removed
// (the last one remembered) and "Content-disposition:" lines removed.
MultipartHeaders RebuildMultipartHeaders(const WideText& headers);

// True when a remembered content-type line names URL-encoded form data.
bool NamesUrlEncodedForm(const MultipartHeaders& headers);

// "Content-Type: multipart/form-data; boundary=<boundary>" and CR LF.
WideText MultipartContentTypeLine(const WideText& boundary);

// Appends the ANSI bytes of a text (up to its first NUL).
void AppendAnsi(std::string& out, const WideText& text);

// Appends the ANSI bytes of a text as the inside of a quoted part-header
// value (a field name or file name): CR, LF and '"' become %0D, %0A and %22,
// as browsers write them, so no text can end the quotes or the header line.
void AppendQuotedValue(std::string& out, const WideText& text);

// Appends one text part per "&"-separated piece of `requestData`: the name
// before the first "=" as written (but for AppendQuotedValue's escapes), the
// value after it percent-decoded and in UTF-8.
void AppendTextParts(std::string& body, const WideText& boundary, const WideText& requestData);

// Appends the lines that open a file part, up to and including the blank line
// before its bytes. The caller appends the bytes, then AppendPartEnd.
void AppendFilePartHead(std::string& body, const WideText& boundary, const FileField& field,
                        const WideText& mimeType);
// The CR LF that ends every part's content.
void AppendPartEnd(std::string& body);
// "--<boundary>--" and CR LF.
void AppendClosingLine(std::string& body, const WideText& boundary);

// True when credentials are configured and the header text does not already
// carry an authorization header (any "AUTHORIZATION:" in any case counts).
bool WantsBasicAuthorization(const WideText& headerText, const WideText& user,
                             const WideText& password);
// "Authorization: Basic <base64 of user:password in ANSI>" and CR LF.
WideText BasicAuthorizationLine(const WideText& user, const WideText& password);

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_REQUEST_PARTS_H_
