// The bodies of the engine's ten commands: they read their arguments from
// the call, run the engine operation on the instance's session and report
// their outputs. Entries for the command catalogue (framework/command_model.h).
#ifndef KESTREL_ENGINE_ENGINE_COMMANDS_H_
#define KESTREL_ENGINE_ENGINE_COMMANDS_H_

#include <cstdint>

#include "engine/http_session.h"
#include "framework/call_context.h"

namespace kestrel::engine {

std::int32_t GetBufferCommand(HttpSession& session, CallContext& context);
std::int32_t GetContentLengthCommand(HttpSession& session, CallContext& context);
std::int32_t GetHeadersCommand(HttpSession& session, CallContext& context);
std::int32_t GetLastResponseCommand(HttpSession& session, CallContext& context);
std::int32_t ReadChunkCommand(HttpSession& session, CallContext& context);
std::int32_t StartCommand(HttpSession& session, CallContext& context);
std::int32_t StopCommand(HttpSession& session, CallContext& context);
std::int32_t SetNotifyCommand(HttpSession& session, CallContext& context);
std::int32_t ClearNotifyCommand(HttpSession& session, CallContext& context);
std::int32_t ReadCommand(HttpSession& session, CallContext& context);

}  // namespace kestrel::engine

#endif  // KESTREL_ENGINE_ENGINE_COMMANDS_H_
