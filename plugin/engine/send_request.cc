#include "engine/send_request.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/request_parts.h"
#include "platform/file/file.h"
#include "platform/fs/fs.h"
#include "platform/mime/mime_sniff.h"
#include "support/file_tests.h"

namespace kestrel::engine {
namespace {

constexpr std::uint32_t kProxyAuthenticationRequired = 407;
constexpr std::uint32_t kFirstErrorStatus = 400;

// The file parts of a multipart body, in order: byte pieces and file
// contents, which are read while the request goes out rather than held in
// memory.
struct FilePieces {
  struct Piece {
    std::string bytes;
    std::string filePath;  // system path; set for file contents
    std::uint64_t fileSize = 0;
  };
  std::vector<Piece> pieces;
  std::string pending;

  void AddFile(std::string path, std::uint64_t size) {
    pieces.push_back(Piece{std::move(pending), std::string(), 0});
    pending.clear();
    pieces.push_back(Piece{std::string(), std::move(path), size});
  }
  void AppendTo(inet::RequestBody& body) {
    for (Piece& piece : pieces) {
      if (!piece.filePath.empty()) {
        body.AppendFile(std::move(piece.filePath), 0, piece.fileSize);
      } else if (!piece.bytes.empty()) {
        body.AppendBytes(std::move(piece.bytes));
      }
    }
    if (!pending.empty()) body.AppendBytes(std::move(pending));
    pieces.clear();
    pending.clear();
  }
};

// The MIME type of a file from its first bytes and its name (never empty).
// The sniffer looks at the start only, so only that is read; the whole file
// goes out later, straight from the disk. A file that is not open is judged
// by its name.
WideText SniffMimeType(file::File& file, const std::string& systemPath) {
  std::string data;
  if (file.IsOpen()) {
    data.resize(mime::kSniffBytes);
    std::int64_t got = file.ReadFully(data.data(), data.size());
    data.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  std::string type = mime::SniffMimeType(systemPath, data);
  return WideText(type.data(), static_cast<int>(type.size()));
}

// Collects the part of every configured file that exists. False when there
// is none, which makes the request a plain one.
bool CollectFileParts(const RequestConfig& config, const WideText& boundary, FilePieces* out) {
  bool any = false;
  for (const FileField& field : AssignFileFields(config.inputFileNames, config.inputFilePaths)) {
    if (!FileExists(field.path)) continue;
    any = true;
    // One opening serves the sniffer and the size.
    const auto length = static_cast<std::size_t>(field.path.Length());
    std::string systemPath = fs::ToSystemPath(field.path.Data(), length);
    file::File file = file::OpenForReading(field.path.Data(), length);
    AppendFilePartHead(out->pending, boundary, field, SniffMimeType(file, systemPath));
    // The contents go out only when the file can be opened and its size
    // known; otherwise the part keeps its CR LF and carries no bytes.
    std::int64_t size = file.IsOpen() ? file.Size() : -1;
    if (size > 0) out->AddFile(std::move(systemPath), static_cast<std::uint64_t>(size));
    AppendPartEnd(out->pending);
  }
  return any;
}

std::int32_t SendFailureCode(inet::Status status) {
  return status == inet::kErrorTimeout ? kCodeTimedOut : kCodeRequestFailed;
}

}  // namespace

RequestConfig SnapshotRequestConfig(const HttpSession& s) {
  return s.WithFields([&] {
    RequestConfig c;
    c.resource = s.resource;
    c.autoEncodeResource = s.autoEncodeResource;
    c.headers = s.headers;
    c.requestData = s.requestData;
    c.inputFileNames = s.inputFileNames;
    c.inputFilePaths = s.inputFilePaths;
    c.authUser = s.authUser;
    c.authPswd = s.authPswd;
    c.proxyUser = s.proxyUser;
    c.proxyPswd = s.proxyPswd;
    c.timeouts.connect_ms = s.connectTimeout;
    c.timeouts.send_ms = s.sendTimeout;
    c.timeouts.receive_ms = s.receiveTimeout;
    c.bufferSize = s.bufferSize;
    return c;
  });
}

std::string ObjectName(const RequestConfig& config) {
  std::string resource = AnsiString(config.resource);
  if (!config.autoEncodeResource) return resource;
  std::string canonical;
  if (inet::CanonicalizeUrl(resource, &canonical) != inet::kOk) return resource;
  return canonical;
}

namespace {

// True when one of the configured files exists (a multipart request).
bool AnyFileExists(const RequestConfig& config) {
  for (const FileField& field : AssignFileFields(config.inputFileNames, config.inputFilePaths)) {
    if (FileExists(field.path)) return true;
  }
  return false;
}

}  // namespace

std::int32_t ComposeRequest(const RequestConfig& config, const WideText& data,
                            const WideText& boundary, bool head, ComposedRequest* out) {
  WideText headerText = config.headers;
  FilePieces files;
  if (head) {
    // A HEAD request carries no body, so it gets no multipart Content-Type
    // either: it goes out as a plain request, and files are neither sniffed
    // nor read. The URL-encoding rule for posted files still applies.
    if (AnyFileExists(config) && !config.requestData.IsEmpty() &&
        !NamesUrlEncodedForm(RebuildMultipartHeaders(config.headers))) {
      return kCodeNotUrlEncoded;
    }
  } else if (!CollectFileParts(config, boundary, &files)) {
    out->body = inet::RequestBody::FromBytes(AnsiString(data));
  } else {
    MultipartHeaders rebuilt = RebuildMultipartHeaders(config.headers);
    if (!config.requestData.IsEmpty() && !NamesUrlEncodedForm(rebuilt)) {
      return kCodeNotUrlEncoded;
    }
    headerText = rebuilt.text;
    headerText.Append(MultipartContentTypeLine(boundary));
    std::string textParts;
    AppendTextParts(textParts, boundary, data);
    inet::RequestBody body;
    if (!textParts.empty()) body.AppendBytes(std::move(textParts));
    AppendClosingLine(files.pending, boundary);
    files.AppendTo(body);
    out->body = std::move(body);
  }
  if (WantsBasicAuthorization(headerText, config.authUser, config.authPswd)) {
    headerText.Append(BasicAuthorizationLine(config.authUser, config.authPswd));
  }
  out->headers = AnsiString(headerText);
  return 0;
}

std::uint32_t RecordResponseStatus(HttpSession& s, const inet::Request& request,
                                   std::uint32_t sendError) {
  std::uint32_t code = 0;
  if (inet::QueryStatusCode(request, &code) != inet::kOk) code = 0;
  std::string text;
  if (inet::QueryInfo(request, inet::Info::kStatusText, &text) != inet::kOk) text.clear();
  WideText statusText(text.data(), static_cast<int>(text.size()));
  std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
  s.lastStatusCode = static_cast<std::int32_t>(code);
  s.lastStatusText = std::move(statusText);
  s.lastSendError = sendError;
  return code;
}

std::int32_t SendRequest(HttpSession& s, const ConnectionState& state, const WideText& verb,
                         const WideText& data, RequestLease* lease, bool forRead) {
  const RequestConfig config = SnapshotRequestConfig(s);
  if (!state.connection) return kCodeNoRequest;
  inet::RequestHandle opened;
  if (inet::OpenRequest(*state.connection, AnsiString(verb), ObjectName(config), "", "", {},
                        state.requestFlags, &opened) != inet::kOk) {
    return kCodeNoRequest;
  }
  RequestLease local;
  if (!local.Register(s, state.connection, std::make_shared<SessionRequest>(std::move(opened)),
                      forRead)) {
    return kCodeNoRequest;  // the connection was closed meanwhile
  }

  ComposedRequest composed;
  const bool head = verb.Compare(u"HEAD") == 0;
  if (std::int32_t code =
          ComposeRequest(config, data, MultipartBoundary(CurrentFileTime()), head, &composed)) {
    return code;
  }

  inet::Request& request = local.Request().Get();
  std::uint32_t code = 0;
  // One send, its outcome recorded; false when the send itself failed.
  inet::Status status = inet::kOk;
  // The network is read in pieces as large as the body's (within the
  // layer's bounds), so a large bufferSize also means fewer, larger reads
  // from the socket.
  inet::SetOption(request, inet::Option::kReadBufferSize,
                  static_cast<std::uint32_t>(std::max(config.bufferSize, 1)));
  auto send = [&] {
    inet::SetTimeouts(request, config.timeouts);
    status = inet::SendRequest(request, composed.headers, composed.body);
    code = RecordResponseStatus(s, request, status);
    return status == inet::kOk;
  };
  if (!send()) return SendFailureCode(status);
  if (code == kProxyAuthenticationRequired) {
    // One retry with the proxy credentials.
    inet::SetOption(request, inet::Option::kProxyUsername, AnsiString(config.proxyUser));
    inet::SetOption(request, inet::Option::kProxyPassword, AnsiString(config.proxyPswd));
    if (!send()) return SendFailureCode(status);
    if (code == kProxyAuthenticationRequired) return kCodeProxyAuth;
  }
  if (code >= kFirstErrorStatus) return kCodeRequestFailed;
  *lease = std::move(local);
  return 0;
}

}  // namespace kestrel::engine
