/*
 * Adapts command calls to engine operations: a body takes its arguments and outputs through the
 * CallContext, runs its operation on the HttpSession and returns a result code, 0 for success.
 * Operations that can fail hand results back through locals, which become outputs only on code 0.
 * Bodies that send or read a request also keep a StopWatcher alive around the operation, fed by
 * the call's own stop flag.
 */
#include "engine/engine_commands.h"

#include <functional>

#include "engine/inspect.h"
#include "engine/lifecycle.h"
#include "engine/stop_watcher.h"
#include "engine/transfer.h"

namespace kestrel::engine {
namespace {

// A missing argument becomes an empty text, so the engine cannot tell it from one passed empty.
WideText Argument(const CallContext& context, const char16_t* name) {
  return context.GetArgument(WideText(name)).value_or(WideText());
}

// Network commands end their waits when their call is asked to stop.
std::function<bool()> StopRequestedOf(const CallContext& context) {
  // Captures the context by reference: the function must not outlive the call. The bodies below
  // keep it in locals, which end before the context does.
  return [&context] { return context.StopRequested(); };
}

}  // namespace

std::int32_t GetBufferCommand(HttpSession& session, CallContext& context) {
  context.SetOutput(WideText(u"result"), GetBuffer(session));
  return 0;
}

std::int32_t GetContentLengthCommand(HttpSession& session, CallContext& context) {
  WideText length;
  StopWatcher watcher(session, StopRequestedOf(context));
  const std::int32_t code = GetContentLength(session, &length);
  if (code == 0) context.SetOutput(WideText(u"result"), length);
  return code;
}

std::int32_t GetHeadersCommand(HttpSession& session, CallContext& context) {
  WideText headers;
  StopWatcher watcher(session, StopRequestedOf(context));
  const std::int32_t code = GetHeaders(session, &headers);
  if (code == 0) context.SetOutput(WideText(u"Result"), headers);
  return code;
}

std::int32_t GetLastResponseCommand(HttpSession& session, CallContext& context) {
  std::int32_t status = 0;
  WideText text;
  const std::int32_t code = GetLastResponse(session, &status, &text);
  if (code == 0) {
    context.SetOutputNumber(WideText(u"result"), status);
    context.SetOutput(WideText(u"details"), text);
  }
  return code;
}

std::int32_t ReadChunkCommand(HttpSession& session, CallContext& context) {
  std::int64_t bytes = 0;
  StopWatcher watcher(session, StopRequestedOf(context));
  const std::int32_t code = ReadChunk(session, &bytes);
  if (code == 0) context.SetOutputNumber(WideText(u"bytesTransferred"), bytes);
  return code;
}

std::int32_t StartCommand(HttpSession& session, CallContext& context) {
  // Without a connectMode the text is empty, which is not "direct", so Start goes on to the proxy
  // settings.
  return Start(session, Argument(context, u"connectMode"));
}

std::int32_t StopCommand(HttpSession& session, CallContext&) {
  Stop(session);
  // Stop reports no result. During a Read it only requests the abort, so 0 does not mean that the
  // handles are already closed.
  return 0;
}

std::int32_t SetNotifyCommand(HttpSession& session, CallContext& context) {
  return SetNotify(session, Argument(context, u"event"), Argument(context, u"result"));
}

std::int32_t ClearNotifyCommand(HttpSession& session, CallContext& context) {
  return ClearNotify(session, Argument(context, u"event"));
}

std::int32_t ReadCommand(HttpSession& session, CallContext& context) {
  ReadCallbacks callbacks;
  callbacks.notify = [&context](const WideText& variable, const WideText& text) {
    context.Notify(variable, text);
  };
  callbacks.stopRequested = StopRequestedOf(context);
  // Read and the watcher share one stop test. Declared after callbacks, the watcher is destroyed
  // first.
  StopWatcher watcher(session, callbacks.stopRequested);
  return Read(session, callbacks);
}

}  // namespace kestrel::engine
