/*
 * Bodies of the commands that set up an HttpSession: each reads its arguments from the call
 * context, normalises them where needed and writes them to session fields. Arguments are read and
 * converted before the field lock is taken; WriteField changes one field, WithFields two that
 * belong together. Most setters return 0 whatever they are given, while BufferSize and SetOption
 * can report an error.
 */
#include "commands/config_commands.h"

#include <limits>

#include "commands/parse_decimal.h"
#include "system/default_browser.h"

namespace kestrel::commands {
namespace {

// The argument's text; an absent required parameter reads as the empty text
// (an absent optional one as its catalogue default).
WideText Argument(const CallContext& context, const char16_t* name, bool* missing = nullptr) {
  // Reports absence through `missing` when the caller passes it; SetOption does, because there an
  // absent value must differ from an empty one.
  std::optional<WideText> value = context.GetArgument(WideText(name), missing);
  return value ? std::move(*value) : WideText();
}

// Setters that store their one argument exactly as given.
std::int32_t StoreText(HttpSession& session, CallContext& context, const char16_t* parameter,
                       WideText HttpSession::*field) {
  // The member pointer picks the target, so Host passes &HttpSession::host. Nothing is trimmed,
  // and a missing required argument overwrites the field with empty text.
  session.WriteField(session.*field, Argument(context, parameter));
  return 0;
}

// Port numbers outside 1..65535 become 80.
std::int32_t PortOrDefault(std::int32_t port) {
  // Both ends are valid: 1 and 65535 pass, 0 and 65536 give 80.
  return port <= 0 || port > 65535 ? 80 : port;
}

}  // namespace

std::int32_t AuthPswd(HttpSession& s, CallContext& c) {
  return StoreText(s, c, u"password", &HttpSession::authPswd);
}
std::int32_t AuthUser(HttpSession& s, CallContext& c) {
  return StoreText(s, c, u"userID", &HttpSession::authUser);
}
std::int32_t Headers(HttpSession& s, CallContext& c) {
  return StoreText(s, c, u"headers", &HttpSession::headers);
}
std::int32_t Host(HttpSession& s, CallContext& c) {
  return StoreText(s, c, u"host", &HttpSession::host);
}
std::int32_t Local(HttpSession& s, CallContext& c) {
  return StoreText(s, c, u"path", &HttpSession::local);
}
std::int32_t ProxyPswd(HttpSession& s, CallContext& c) {
  return StoreText(s, c, u"password", &HttpSession::proxyPswd);
}
std::int32_t ProxyUser(HttpSession& s, CallContext& c) {
  return StoreText(s, c, u"userID", &HttpSession::proxyUser);
}
std::int32_t Request(HttpSession& s, CallContext& c) {
  return StoreText(s, c, u"data", &HttpSession::requestData);
}
std::int32_t Resource(HttpSession& s, CallContext& c) {
  return StoreText(s, c, u"resource", &HttpSession::resource);
}

std::int32_t BufferSize(HttpSession& session, CallContext& context) {
  // "4096" is stored with result 0; "0" stores 8192 and returns the error, so the session keeps a
  // usable size either way.
  const std::int32_t n = ParseDecimal(Argument(context, u"size"));
  // No upper bound: the size is what each body read asks for, not an
  // allocation made here.
  const bool valid = n >= 1;
  session.WriteField(session.bufferSize, valid ? n : 8192);
  return valid ? 0 : kErrBufferTooSmall;
}

std::int32_t Method(HttpSession& session, CallContext& context) {
  WideText method = Argument(context, u"method");
  // Both calls change the text in place: " get " becomes "GET".
  method.Trim().ToUpper();
  session.WriteField(session.method, std::move(method));
  return 0;
}

std::int32_t Protocol(HttpSession& session, CallContext& context) {
  WideText protocol = Argument(context, u"protocol");
  protocol.Trim().ToUpper();
  session.WriteField(session.protocol, std::move(protocol));
  return 0;
}

std::int32_t Port(HttpSession& session, CallContext& context) {
  const WideText text = Argument(context, u"port");
  const std::int32_t port = PortOrDefault(ParseDecimal(text));
  // Kept apart from the number, since 80 may also come from an explicit 80 or from an invalid port
  // such as 70000.
  const bool isDefault = text.CompareNoCase(u"DEFAULT") == 0;
  // One lock for both fields, so a reader under that lock cannot pair a new port with an old flag.
  session.WithFields([&] {
    session.port = port;
    session.portIsDefault = isDefault;
  });
  return 0;
}

std::int32_t ProxyPort(HttpSession& session, CallContext& context) {
  session.WriteField(session.proxyPort, PortOrDefault(ParseDecimal(Argument(context, u"port"))));
  return 0;
}

std::int32_t ProxyServer(HttpSession& session, CallContext& context) {
  WideText server = Argument(context, u"server");
  server.Trim();
  session.WriteField(session.proxyServer, std::move(server));
  return 0;
}

std::int32_t InputFile(HttpSession& session, CallContext& context) {
  WideText names = Argument(context, u"name");
  WideText paths = Argument(context, u"path");
  // Names and paths are matched by position, so they are replaced together.
  session.WithFields([&] {
    session.inputFileNames = std::move(names);
    session.inputFilePaths = std::move(paths);
  });
  return 0;
}

std::int32_t AutoEncodeResource(HttpSession& session, CallContext& context) {
  const bool on = Argument(context, u"flag").CompareNoCase(u"TRUE") == 0;
  session.WriteField(session.autoEncodeResource, on);
  return 0;
}

std::int32_t SetOption(HttpSession& session, CallContext& context) {
  const WideText option = Argument(context, u"option");
  bool missing = true;
  WideText valueText = Argument(context, u"value", &missing);
  valueText.Trim();
  // The 64-bit reader saturates, so a huge value lands outside every range
  // below instead of wrapping into it.
  const std::int64_t n = ParseDecimal64(valueText);
  constexpr std::int64_t kMaxTimeout = std::numeric_limits<std::uint32_t>::max();

  // Stays a pointer to member until the value has passed, so a rejected call leaves the earlier
  // time-out in place.
  std::uint32_t HttpSession::*field = nullptr;
  std::int64_t low = 1;
  std::int64_t high = kMaxTimeout;
  if (option.CompareNoCase(u"connectTimeout") == 0) {
    field = &HttpSession::connectTimeout;
    high = kMaxTimeout - 1;  // all bits set is reserved for -1, "no time-out"
  } else if (option.CompareNoCase(u"sendTimeout") == 0) {
    field = &HttpSession::sendTimeout;
  } else if (option.CompareNoCase(u"receiveTimeout") == 0) {
    field = &HttpSession::receiveTimeout;
  } else {
    return kErrOptionNotSupported;
  }
  // Comes after the name check: an unknown option without a value is reported as unsupported.
  if (missing) return kErrOptionValue;
  std::uint32_t stored = 0;
  // -1 is accepted for connectTimeout alone; for sendTimeout it falls below low and is refused.
  // Conversely 4294967295 passes for sendTimeout but exceeds the lowered limit of connectTimeout.
  if (field == &HttpSession::connectTimeout && n == -1) {
    stored = kInfiniteTimeout;
  } else if (n >= low && n <= high) {
    // The range check guarantees that the value fits 32 bits.
    stored = static_cast<std::uint32_t>(n);
  } else {
    return kErrOptionValue;
  }
  session.WriteField(session.*field, stored);
  return 0;
}

std::int32_t UserAgent(HttpSession& session, CallContext& context) {
  // Trimming comes first so that a text of blanks counts as empty.
  WideText agent = Argument(context, u"userAgent");
  agent.Trim();
  // Computed afresh (registry and file reads) before the field lock is taken.
  if (agent.IsEmpty()) agent = DefaultBrowserDescription();
  session.WriteField(session.userAgent, std::move(agent));
  return 0;
}

}  // namespace kestrel::commands
