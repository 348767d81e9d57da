// The commands that answer questions about the machine: the default browser
// and the default proxy server and port from the user's Internet settings.
// They report one text through their OUT parameter "result", touch no field
// of the session, and always succeed.
#ifndef KESTREL_COMMANDS_QUERY_COMMANDS_H_
#define KESTREL_COMMANDS_QUERY_COMMANDS_H_

#include <cstdint>

#include "engine/http_session.h"
#include "framework/call_context.h"

namespace kestrel::commands {

std::int32_t GetDefaultBrowser(HttpSession& session, CallContext& context);
std::int32_t GetDefaultProxyPort(HttpSession& session, CallContext& context);
std::int32_t GetDefaultProxyServer(HttpSession& session, CallContext& context);

}  // namespace kestrel::commands

#endif  // KESTREL_COMMANDS_QUERY_COMMANDS_H_
