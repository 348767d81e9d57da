// The commands that configure a session: each stores its arguments, after a
// little normalisation, in the HttpSession of the instance it was called for
// and returns 0 or a catalogue error code. None touches the network; what is
// stored takes effect at the next Start, request or body read.
#ifndef KESTREL_COMMANDS_CONFIG_COMMANDS_H_
#define KESTREL_COMMANDS_CONFIG_COMMANDS_H_

#include <cstdint>

#include "engine/http_session.h"
#include "framework/call_context.h"

namespace kestrel::commands {

// Result codes of the setters.
inline constexpr std::int32_t kErrBufferTooSmall = 2;
inline constexpr std::int32_t kErrOptionNotSupported = 25;
inline constexpr std::int32_t kErrOptionValue = 26;

std::int32_t AuthPswd(HttpSession& session, CallContext& context);
std::int32_t AuthUser(HttpSession& session, CallContext& context);
std::int32_t BufferSize(HttpSession& session, CallContext& context);
std::int32_t Headers(HttpSession& session, CallContext& context);
std::int32_t Host(HttpSession& session, CallContext& context);
std::int32_t Local(HttpSession& session, CallContext& context);
std::int32_t Method(HttpSession& session, CallContext& context);
std::int32_t Port(HttpSession& session, CallContext& context);
std::int32_t Protocol(HttpSession& session, CallContext& context);
std::int32_t ProxyPort(HttpSession& session, CallContext& context);
std::int32_t ProxyPswd(HttpSession& session, CallContext& context);
std::int32_t ProxyServer(HttpSession& session, CallContext& context);
std::int32_t ProxyUser(HttpSession& session, CallContext& context);
std::int32_t Request(HttpSession& session, CallContext& context);
std::int32_t InputFile(HttpSession& session, CallContext& context);
std::int32_t Resource(HttpSession& session, CallContext& context);
std::int32_t AutoEncodeResource(HttpSession& session, CallContext& context);
std::int32_t SetOption(HttpSession& session, CallContext& context);
std::int32_t UserAgent(HttpSession& session, CallContext& context);

}  // namespace kestrel::commands

#endif  // KESTREL_COMMANDS_CONFIG_COMMANDS_H_
