// The internet layer on WinINet: each handle kind wraps one WinINet handle.
// Texts arrive in the ANSI code page and go to the wide WinINet calls
// converted with the same code page, so they reach the wire as they came.
//
// Cancelling: WinINet has no call that interrupts a blocking send or read
// but closing the request handle, so CancelRequest closes it (under the
// request's lock) and every later operation on the request answers
// kErrorOperationCancelled.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/inet.h"

namespace kestrel::inet {

// Wraps blocking HTTP exchanges in three nested handles: a session from OpenInternet, a server
// from Connect and a request from OpenRequest. Options and headers are set on the request,
// SendRequest transmits it with its body, and the query functions and ReadFile then take the
// reply, refusing with kErrorIncorrectHandleState until a send has succeeded. Request operations
// fetch their handle through Current, and sending and reading report errors through Failure, so
// that a cancel from another thread shows up as one status. Each out parameter that receives a
// handle is reset before the work starts, so a failed open leaves it empty.
struct Internet {
  HINTERNET handle = nullptr;
};

struct Connection {
  HINTERNET handle = nullptr;
};

// State shared between the thread that runs the request and one that may cancel it. The mutex
// covers the handle's replacement by null, while the long WinINet calls run without holding it.
struct Request {
  std::mutex mutex;  // guards `handle` against a concurrent CancelRequest
  HINTERNET handle = nullptr;
  // Atomic because Failure and ReadFile look at it without taking the mutex.
  std::atomic<bool> cancelled{false};
  // Becomes true when a send has completed in full and goes back to false when another send
  // starts; queries and reads depend on it.
  bool sent = false;
  DWORD lastError = 0;
};

namespace {

// Measures first, then converts into a string of exactly that size. Empty input, input above
// 0x7FFFFFFF bytes and a failed conversion give an empty string.
std::wstring Widen(std::string_view ansi) {
  std::wstring out;
  if (ansi.empty() || ansi.size() > 0x7FFFFFFF) return out;
  // The length is passed explicitly, so the count includes no terminator and the input need not
  // end in a NUL, which a string_view does not promise.
  const int n =
      MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(), n);
  return out;
}

// The reverse of Widen, with the same two passes. Because the length is explicit, NULs inside the
// text survive, which the NUL-separated raw header block needs.
std::string Narrow(const wchar_t* wide, std::size_t units) {
  std::string out;
  if (units == 0 || units > 0x7FFFFFFF) return out;
  const int n =
      WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(units), out.data(), n, nullptr, nullptr);
  return out;
}

// Must run right after the failing call, before another system call replaces the thread's error
// number. An error number of 0 becomes kErrorInternal, since returning it as it is would read as
// kOk.
Status LastStatus() {
  const DWORD error = GetLastError();
  return error == 0 ? kErrorInternal : static_cast<Status>(error);
}

// The request's handle for one operation, or null once it was cancelled.
HINTERNET Current(Request& request) {
  // The lock ends with this function, so a send or read that later blocks on the handle does not
  // hold it and CancelRequest can get in.
  std::lock_guard<std::mutex> lock(request.mutex);
  return request.cancelled.load() ? nullptr : request.handle;
}

// Lets the const query functions share the code above; the cast is needed because locking changes
// the mutex.
HINTERNET Current(const Request& request) {
  return Current(const_cast<Request&>(request));
}

// The failure of an operation on `request`: a cancel wins over what the
// closed handle made the call answer.
Status Failure(Request& request) {
  // The error number is fetched before the flag is examined, so nothing in between can overwrite
  // it.
  const Status status = LastStatus();
  return request.cancelled.load() ? kErrorOperationCancelled : status;
}

// Accepts the characters HTTP allows in a method or header name. "Content-Type" passes, while
// "Content Type" and an empty text do not.
bool IsToken(std::string_view text) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && kExtra.find(c) == std::string_view::npos) return false;
  }
  return !text.empty();
}

// The explicit length 3 keeps the NUL in the search set; built from the literal alone, the view
// would stop before it. A line break in an object name or referrer would start a new line in the
// request head.
bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// True when every line of `headers` is "Name: value" with a token name.
bool ValidHeaderLines(std::string_view headers) {
  std::size_t at = 0;
  while (at < headers.size()) {
    // Either CR or LF ends a line, so CRLF yields an extra empty line, which is skipped. In "A:
    // 1\r\nB: 2" the first line ends at 4, the next search starts at 5 and finds an empty line,
    // and the one after starts at 6.
    std::size_t end = headers.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = headers.size();
    const std::string_view line = headers.substr(at, end - at);
    if (!line.empty()) {
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return false;
      if (line.find('\0') != std::string_view::npos) return false;
    }
    at = end + 1;
  }
  return true;
}

// Reads one text item of the response's header block.
Status QueryText(HINTERNET handle, DWORD info, std::wstring* out, const wchar_t* name = nullptr) {
  std::vector<wchar_t> buffer(512);
  // Starts with 512 units, which is 1024 bytes, and repeats with the size WinINet asks for until
  // the text fits or another error appears.
  for (;;) {
    if (name != nullptr) {
      // HTTP_QUERY_CUSTOM takes the header name in the buffer.
      const std::size_t n = wcslen(name);
      if (buffer.size() < n + 1) buffer.resize(n + 1);
      // Copied again on every round, because the same buffer carries the name in and the value
      // out.
      wmemcpy(buffer.data(), name, n + 1);
    }
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    // Index 0 asks for the first header of that name when the response repeats it.
    DWORD index = 0;
    if (HttpQueryInfoW(handle, info, buffer.data(), &bytes, &index)) {
      // On success the byte count leaves out the terminator, so the division gives the text's
      // length in units.
      out->assign(buffer.data(), bytes / sizeof(wchar_t));
      return kOk;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) return static_cast<Status>(error);
    // On this error the count is the size required in bytes: 3000 bytes lead to 1500 units, plus
    // one to spare.
    buffer.resize(bytes / sizeof(wchar_t) + 1);
  }
}

// Upper bound for one write and size of the file buffer. A part of 150000 bytes goes out as 65536,
// 65536 and 18928 when each write is taken whole.
constexpr DWORD kWritePiece = 64 * 1024;

// Sends `body` through an open HttpSendRequestEx, part by part.
Status WriteBody(Request& request, HINTERNET handle, const RequestBody& body) {
  std::vector<char> piece;
  for (const RequestBody::Part& part : body.parts()) {
    if (const auto* bytes = std::get_if<std::shared_ptr<const std::string>>(&part)) {
      std::size_t at = 0;
      while (at < (*bytes)->size()) {
        const DWORD n = static_cast<DWORD>(
            (*bytes)->size() - at < kWritePiece ? (*bytes)->size() - at : kWritePiece);
        DWORD wrote = 0;
        // A successful call that took no bytes counts as a failure, as the loop would otherwise
        // repeat without advancing. A partial write is continued from where it stopped.
        if (!InternetWriteFile(handle, (*bytes)->data() + at, n, &wrote) || wrote == 0) {
          return Failure(request);
        }
        at += wrote;
      }
      continue;
    }
    const auto& range = std::get<RequestBody::FileRange>(part);
    // File paths are UTF-8, unlike the other texts here, so Widen cannot be used. If the
    // conversion fails the path stays empty and the open below fails.
    const std::wstring path = [&] {
      std::wstring wide;
      const int n = MultiByteToWideChar(CP_UTF8, 0, range.path.data(),
                                        static_cast<int>(range.path.size()), nullptr, 0);
      if (n > 0) {
        wide.resize(static_cast<std::size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, range.path.data(), static_cast<int>(range.path.size()),
                            wide.data(), n);
      }
      return wide;
    }();
    // Sharing for read and write lets the upload open a file that another program still has open
    // for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kErrorFileNotFound;
    // Closes the file on each way out of this iteration, including the early error returns.
    struct Closer {
      HANDLE h;
      ~Closer() { CloseHandle(h); }
    } closer{file};
    LARGE_INTEGER offset{};
    offset.QuadPart = static_cast<LONGLONG>(range.offset);
    if (!SetFilePointerEx(file, offset, nullptr, FILE_BEGIN)) return kErrorReadFault;
    piece.resize(kWritePiece);
    std::uint64_t left = range.length;
    while (left > 0) {
      const DWORD want = static_cast<DWORD>(left < kWritePiece ? left : kWritePiece);
      DWORD got = 0;
      // Zero bytes read while some are still owed means the file is shorter than the range.
      if (!::ReadFile(file, piece.data(), want, &got, nullptr) || got == 0) return kErrorReadFault;
      DWORD wrote = 0;
      if (!InternetWriteFile(handle, piece.data(), got, &wrote) || wrote != got) {
        return Failure(request);
      }
      left -= got;
    }
  }
  return kOk;
}

// Decides between the two ways of sending: a body held wholly in memory goes out in one call, one
// with file ranges is streamed.
bool HasFileParts(const RequestBody& body) {
  for (const RequestBody::Part& part : body.parts()) {
    if (std::holds_alternative<RequestBody::FileRange>(part)) return true;
  }
  return false;
}

}  // namespace

void HandleCloser::operator()(Internet* handle) const noexcept {
  if (handle->handle != nullptr) InternetCloseHandle(handle->handle);
  delete handle;
}

void HandleCloser::operator()(Connection* handle) const noexcept {
  if (handle->handle != nullptr) InternetCloseHandle(handle->handle);
  delete handle;
}

// The inner block releases the lock before the delete, because the mutex lives inside the object
// being freed. A request that was cancelled has a null handle here and is not closed twice.
void HandleCloser::operator()(Request* handle) const noexcept {
  {
    std::lock_guard<std::mutex> lock(handle->mutex);
    if (handle->handle != nullptr) InternetCloseHandle(handle->handle);
    handle->handle = nullptr;
  }
  delete handle;
}

// A null handle addresses WinINet's process-wide settings. A value that cannot be queried keeps
// the default from Timeouts, so the function answers kOk in any case.
Status QueryDefaultTimeouts(Timeouts* out) {
  *out = Timeouts{};
  auto query = [](DWORD option, std::uint32_t* value) {
    DWORD v = 0;
    DWORD size = sizeof v;
    if (InternetQueryOptionW(nullptr, option, &v, &size) && size == sizeof v) *value = v;
  };
  query(INTERNET_OPTION_CONNECT_TIMEOUT, &out->connect_ms);
  query(INTERNET_OPTION_SEND_TIMEOUT, &out->send_ms);
  query(INTERNET_OPTION_RECEIVE_TIMEOUT, &out->receive_ms);
  return kOk;
}

// WinINet keeps a separate limit for HTTP/1.0 servers, so both are set to the same count. With a
// null handle they apply to the whole process.
void SetMaxConnectionsPerServer(std::uint32_t count) {
  DWORD v = count;
  InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &v, sizeof v);
  InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &v, sizeof v);
}

Status OpenInternet(const InternetOptions& options, InternetHandle* out) {
  out->reset();
  DWORD access = INTERNET_OPEN_TYPE_DIRECT;
  std::wstring proxy, bypass;
  switch (options.access) {
    case AccessMode::kPreconfig:
      access = INTERNET_OPEN_TYPE_PRECONFIG;  // the system's settings, read by WinINet
      break;
    case AccessMode::kDirect:
      access = INTERNET_OPEN_TYPE_DIRECT;
      break;
    case AccessMode::kNamedProxy:
      access = INTERNET_OPEN_TYPE_PROXY;
      proxy = Widen(options.proxy);
      bypass = Widen(options.proxy_bypass);
      // A list made of separators alone, such as " ; ", names no proxy and is refused before
      // WinINet sees it.
      if (proxy.find_first_not_of(L" \t;") == std::wstring::npos) return kErrorInvalidParameter;
      break;
  }
  const std::wstring agent = Widen(options.agent);
  // Empty texts are passed as null. The final 0 leaves out the asynchronous flag, and the code
  // after this relies on each call finishing before it returns.
  HINTERNET handle = InternetOpenW(agent.empty() ? nullptr : agent.c_str(), access,
                                   proxy.empty() ? nullptr : proxy.c_str(),
                                   bypass.empty() ? nullptr : bypass.c_str(), 0);
  if (handle == nullptr) return LastStatus();
  out->reset(new Internet{handle});
  return kOk;
}

Status Connect(const Internet& internet, std::string_view host, std::uint16_t port, Service,
               std::string_view user, std::string_view password, ConnectionHandle* out) {
  out->reset();
  // These characters would end the host or begin another part of a URL. The view needs its
  // explicit length because of the NUL in the middle.
  if (host.empty() ||
      host.find_first_of(std::string_view(" \t\r\n\0/?#@", 10)) != std::string_view::npos) {
    return kErrorInvalidUrl;
  }
  for (char c : host) {
    // The cast matters where char is signed: a byte such as 0xE9 would be negative, fall below
    // 0x20 and be refused.
    if (static_cast<unsigned char>(c) < 0x20) return kErrorInvalidUrl;
  }
  const std::wstring wideHost = Widen(host);
  const std::wstring wideUser = Widen(user);
  const std::wstring widePassword = Widen(password);
  HINTERNET handle = InternetConnectW(
      internet.handle, wideHost.c_str(), port, wideUser.empty() ? nullptr : wideUser.c_str(),
      widePassword.empty() ? nullptr : widePassword.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
  if (handle == nullptr) return LastStatus();
  out->reset(new Connection{handle});
  return kOk;
}

Status OpenRequest(const Connection& connection, std::string_view verb,
                   std::string_view object_name, std::string_view version,
                   std::string_view referrer, std::span<const std::string> accept_types,
                   std::uint32_t flags, RequestHandle* out) {
  out->reset();
  if (verb.empty()) verb = "GET";
  if (!IsToken(verb)) return kErrorInvalidParameter;
  if (HasLineBreakOrNul(object_name) || HasLineBreakOrNul(referrer)) return kErrorInvalidUrl;
  // A name without a leading slash or an http(s) prefix gets a slash: "a/b" becomes "/a/b", and an
  // empty name becomes "/". The prefix test is case-sensitive.
  const bool absolute = object_name.starts_with('/') || object_name.starts_with("http://") ||
                        object_name.starts_with("https://");
  std::string object;
  object.reserve(object_name.size() + 1);
  if (!absolute) object.push_back('/');
  object.append(object_name);
  if (!version.empty() && version != "HTTP/1.1" && version != "HTTP/1.0") {
    return kErrorInvalidParameter;
  }
  const std::wstring wideVerb = Widen(verb);
  const std::wstring wideObject = Widen(object);
  const std::wstring wideVersion = Widen(version.empty() ? "HTTP/1.1" : version);
  const std::wstring wideReferrer = Widen(referrer);
  std::vector<std::wstring> types;
  for (const std::string& type : accept_types) types.push_back(Widen(type));
  std::vector<const wchar_t*> typePointers;
  // Pointers are taken once the list of strings is complete, since growing it could move the
  // strings and leave earlier pointers dangling. The null added next marks the end of the array
  // for WinINet.
  for (const std::wstring& type : types) typePointers.push_back(type.c_str());
  typePointers.push_back(nullptr);
  HINTERNET handle =
      HttpOpenRequestW(connection.handle, wideVerb.c_str(), wideObject.c_str(), wideVersion.c_str(),
                       wideReferrer.empty() ? nullptr : wideReferrer.c_str(),
                       types.empty() ? nullptr : typePointers.data(), flags, 0);
  if (handle == nullptr) return LastStatus();
  auto request = std::make_unique<Request>();
  request->handle = handle;
  out->reset(request.release());
  return kOk;
}

// Takes the numeric options; proxy credentials belong to the text overload, and either one answers
// kErrorInvalidOption for the other's.
Status SetOption(Request& request, Option option, std::uint32_t value) {
  if (option != Option::kConnectTimeout && option != Option::kSendTimeout &&
      option != Option::kReceiveTimeout && option != Option::kReadBufferSize) {
    return kErrorInvalidOption;
  }
  HINTERNET handle = Current(request);
  if (handle == nullptr) return kErrorOperationCancelled;
  DWORD v = value;
  if (option == Option::kReadBufferSize) {
    // WinINet lists the read buffer among a request's options; it is a hint
    // of how much to take from the socket at a time. Wine's WinINet refuses
    // it (ERROR_INTERNET_INVALID_OPTION): that refusal is taken as a no-op,
    // since the reads work the same in the system's own pieces.
    v = std::clamp(value, kMinReadBuffer, kMaxReadBuffer);
    if (InternetSetOptionW(handle, INTERNET_OPTION_READ_BUFFER_SIZE, &v, sizeof v)) return kOk;
    const DWORD error = GetLastError();
    if (error == ERROR_INTERNET_INVALID_OPTION || error == ERROR_INVALID_PARAMETER) return kOk;
    // Puts the number back so that LastStatus reads this error and maps 0 to kErrorInternal.
    SetLastError(error);
    return LastStatus();
  }
  // The enumerator goes to WinINet as it is, so these options must keep WinINet's own option
  // numbers.
  if (!InternetSetOptionW(handle, static_cast<DWORD>(option), &v, sizeof v)) return LastStatus();
  return kOk;
}

Status SetOption(Request& request, Option option, std::string_view value) {
  if (option != Option::kProxyUsername && option != Option::kProxyPassword) {
    return kErrorInvalidOption;
  }
  if (HasLineBreakOrNul(value)) return kErrorInvalidParameter;
  HINTERNET handle = Current(request);
  if (handle == nullptr) return kErrorOperationCancelled;
  std::wstring wide = Widen(value);
  // For a text option the wide call takes the length in characters, not bytes.
  if (!InternetSetOptionW(handle, static_cast<DWORD>(option), wide.data(),
                          static_cast<DWORD>(wide.size()))) {
    return LastStatus();
  }
  return kOk;
}

// Stops at the first failure; timeouts set before it stay in force.
Status SetTimeouts(Request& request, const Timeouts& timeouts) {
  Status status = SetOption(request, Option::kConnectTimeout, timeouts.connect_ms);
  if (status == kOk) status = SetOption(request, Option::kSendTimeout, timeouts.send_ms);
  if (status == kOk) status = SetOption(request, Option::kReceiveTimeout, timeouts.receive_ms);
  return status;
}

// The whole text is checked before any line is applied. A header already on the request is
// replaced, a new one is added, and text with nothing but line breaks succeeds without a call.
Status AddRequestHeaders(Request& request, std::string_view headers) {
  if (!ValidHeaderLines(headers)) return kErrorHttpInvalidHeader;
  if (headers.find_first_not_of("\r\n") == std::string_view::npos) return kOk;
  HINTERNET handle = Current(request);
  if (handle == nullptr) return kErrorOperationCancelled;
  const std::wstring wide = Widen(headers);
  if (!HttpAddRequestHeadersW(handle, wide.c_str(), static_cast<DWORD>(wide.size()),
                              HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) {
    return LastStatus();
  }
  return kOk;
}

Status SendRequest(Request& request, std::string_view headers, const RequestBody& body) {
  if (!ValidHeaderLines(headers)) return kErrorHttpInvalidHeader;
  HINTERNET handle = Current(request);
  if (handle == nullptr) return kErrorOperationCancelled;
  // Cleared before the attempt, so that after a failed resend the queries do not answer from an
  // earlier response.
  request.sent = false;
  const std::wstring wideHeaders = Widen(headers);
  const wchar_t* headerText = wideHeaders.empty() ? nullptr : wideHeaders.c_str();
  const DWORD headerLength = static_cast<DWORD>(wideHeaders.size());
  // WinINet takes the total as a 32-bit number, so a body of 4 GiB or more is refused.
  if (body.size() > 0xFFFFFFFFu) return kErrorInvalidParameter;
  if (!HasFileParts(body)) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(body.size()));
    for (const RequestBody::Part& part : body.parts()) {
      bytes += *std::get<std::shared_ptr<const std::string>>(part);
    }
    // The joined bytes must outlive the call, which holds here because it blocks until the request
    // is sent.
    if (!HttpSendRequestW(handle, headerText, headerLength, bytes.empty() ? nullptr : bytes.data(),
                          static_cast<DWORD>(bytes.size()))) {
      return Failure(request);
    }
    request.sent = true;
    return kOk;
  }
  // Large uploads: the file parts are read while the request goes out.
  INTERNET_BUFFERSW buffers{};
  buffers.dwStructSize = sizeof buffers;
  buffers.lpcszHeader = headerText;
  buffers.dwHeadersLength = headerLength;
  buffers.dwBufferTotal = static_cast<DWORD>(body.size());
  if (!HttpSendRequestExW(handle, &buffers, nullptr, 0, 0)) return Failure(request);
  const Status written = WriteBody(request, handle, body);
  // Called even when writing the body failed, to finish what HttpSendRequestEx began. The write's
  // own error is preferred, as it tells the earlier cause.
  if (!HttpEndRequestW(handle, nullptr, 0, 0)) {
    return written != kOk ? written : Failure(request);
  }
  if (written != kOk) return written;
  request.sent = true;
  return kOk;
}

// Copies the bytes into a one-part body, which takes the in-memory path above.
Status SendRequest(Request& request, std::string_view headers, std::string_view body_bytes) {
  return SendRequest(request, headers, RequestBody::FromBytes(std::string(body_bytes)));
}

Status QueryStatusCode(const Request& request, std::uint32_t* code) {
  *code = 0;
  if (!request.sent) return kErrorIncorrectHandleState;
  HINTERNET handle = Current(request);
  if (handle == nullptr) return kErrorOperationCancelled;
  DWORD value = 0;
  DWORD size = sizeof value;
  // The number flag makes WinINet deliver a binary DWORD instead of digits.
  if (!HttpQueryInfoW(handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &value, &size,
                      nullptr)) {
    return LastStatus();
  }
  *code = value;
  return kOk;
}

// The output is cleared first and filled at the very end, so an error leaves it empty.
Status QueryInfo(const Request& request, Info info, std::string* out) {
  out->clear();
  if (!request.sent) return kErrorIncorrectHandleState;
  HINTERNET handle = Current(request);
  if (handle == nullptr) return kErrorOperationCancelled;
  std::wstring text;
  Status status = kOk;
  switch (info) {
    case Info::kStatusText:
      status = QueryText(handle, HTTP_QUERY_STATUS_TEXT, &text);
      break;
    case Info::kRawHeaders:
      status = QueryText(handle, HTTP_QUERY_RAW_HEADERS, &text);
      // The block ends with the empty line: one more NUL after the last one.
      if (status == kOk &&
          (text.empty() || text.back() != 0 || (text.size() >= 2 && text[text.size() - 2] != 0))) {
        // For example, "A: 1\0" becomes "A: 1\0\0", while a text that already ends in two NULs
        // stays as it is.
        text.push_back(0);
      }
      break;
    case Info::kRawHeadersCrlf:
      status = QueryText(handle, HTTP_QUERY_RAW_HEADERS_CRLF, &text);
      break;
    case Info::kContentLength:
      status = QueryText(handle, HTTP_QUERY_CONTENT_LENGTH, &text);
      break;
    case Info::kLocation:
      status = QueryText(handle, HTTP_QUERY_LOCATION, &text);
      break;
    case Info::kUrl: {
      std::vector<wchar_t> url(2048);
      DWORD size = static_cast<DWORD>(url.size() * sizeof(wchar_t));
      if (!InternetQueryOptionW(handle, INTERNET_OPTION_URL, url.data(), &size)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return LastStatus();
        // One retry with the size WinINet reported, plus a spare unit; a second failure is
        // returned.
        url.resize(size / sizeof(wchar_t) + 1);
        size = static_cast<DWORD>(url.size() * sizeof(wchar_t));
        if (!InternetQueryOptionW(handle, INTERNET_OPTION_URL, url.data(), &size)) {
          return LastStatus();
        }
      }
      // Measures up to the first NUL, so the unused rest of the buffer stays out of the text.
      text.assign(url.data(), wcsnlen(url.data(), url.size()));
      break;
    }
  }
  if (status != kOk) return status;
  *out = Narrow(text.data(), text.size());
  return kOk;
}

Status QueryHeader(const Request& request, std::string_view name, std::string* out) {
  out->clear();
  if (!request.sent) return kErrorIncorrectHandleState;
  // A text that is no valid header name cannot match a header, so it is answered as absent without
  // asking WinINet.
  if (!IsToken(name)) return kErrorHttpHeaderNotFound;
  HINTERNET handle = Current(request);
  if (handle == nullptr) return kErrorOperationCancelled;
  const std::wstring wideName = Widen(name);
  std::wstring text;
  const Status status = QueryText(handle, HTTP_QUERY_CUSTOM, &text, wideName.c_str());
  if (status != kOk) return status;
  *out = Narrow(text.data(), text.size());
  return kOk;
}

// kOk with zero bytes read marks the end of the body when size is above zero. A buffer beyond
// 0x7FFFFFFF bytes is filled only up to that amount per call, so callers loop.
Status ReadFile(Request& request, void* buffer, std::size_t size, std::size_t* bytes_read) {
  *bytes_read = 0;
  if (!request.sent) return kErrorIncorrectHandleState;
  HINTERNET handle = Current(request);
  if (handle == nullptr) return kErrorOperationCancelled;
  const DWORD want = static_cast<DWORD>(size < 0x7FFFFFFF ? size : 0x7FFFFFFF);
  DWORD got = 0;
  if (!InternetReadFile(handle, buffer, want, &got)) return Failure(request);
  // A cancel that arrived during a successful read still wins: the count stays 0 and the buffer's
  // content is not reported.
  if (request.cancelled.load()) return kErrorOperationCancelled;
  *bytes_read = got;
  return kOk;
}

void CancelRequest(Request& request) {
  std::lock_guard<std::mutex> lock(request.mutex);
  // The flag is set before the handle is closed, so a blocked call that wakes up with an error
  // finds it in Failure. The exchange turns a repeated cancel into a no-op.
  if (request.cancelled.exchange(true)) return;
  if (request.handle != nullptr) InternetCloseHandle(request.handle);
  request.handle = nullptr;
}

// WinINet keeps this text per thread, so it has to be asked for on the thread whose call failed.
// The first call learns the length; no text gives an empty string.
std::string ErrorDetail(const Request& request) {
  (void)request;
  DWORD error = 0;
  DWORD units = 0;
  InternetGetLastResponseInfoW(&error, nullptr, &units);
  if (units == 0) return {};
  std::vector<wchar_t> text(units + 1);
  if (!InternetGetLastResponseInfoW(&error, text.data(), &units)) return {};
  return Narrow(text.data(), units);
}

}  // namespace kestrel::inet
