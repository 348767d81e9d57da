// Call dispatch.
#include "framework/dispatch.h"

#include <optional>
#include <semaphore>

#include "framework/call_context.h"
#include "framework/monikers.h"
#include "framework/reply_collector.h"
#include "framework/request.h"
#include "framework/runtime.h"
#include "framework/workers.h"
#include "kestrel/plugin_api.h"

namespace kestrel {
namespace {

// Turns a request into a running command. Prepare parses it, finds the instance and the binding,
// and builds a task, or leaves the task null with a code when the call ends early. DispatchAsync
// starts the worker and returns at once. DispatchAndWait first attaches a collector and a result
// slot on its own stack, then waits for completion and builds the reply from what was collected.
struct PreparedCall {
  std::int32_t code = 0;  // non-zero: the call ends here with this code
  std::shared_ptr<CommandTask> task;
};

// Steps up to the start of the worker, shared by both exports.
PreparedCall Prepare(const std::shared_ptr<Runtime>& runtime, const SysChar* request,
                     bool synchronous) {
  PreparedCall call;
  ParsedRequest parsed = ParseRequest(request, static_cast<int>(SysStringLen(request)));
  PluginRegistry& registry = runtime->registry;

  std::optional<std::shared_ptr<Instance>> instance =
      registry.instanceTable.Find(CommandKey(parsed.alias));
  // The alias is checked first, so a request with both an unknown alias and an unknown command
  // reports the alias.
  if (!instance) {
    call.code = ERR_NO_SUCH_ALIAS;
  } else {
    const WideText commandKey = CommandKey(parsed.command);
    std::optional<CommandBinding> binding = registry.bindingTable.Find(commandKey);
    if (!binding) {
      call.code = ERR_NO_SUCH_COMMAND;
    } else if (synchronous && binding->asyncOnly != 0) {
      call.code = ERR_ASYNC_ONLY;
    } else {
      auto task = std::make_shared<CommandTask>();
      task->entry = binding->entry;
      // This shared reference keeps the session alive while the command runs, even if the alias is
      // unloaded or replaced meanwhile.
      task->instance = *instance;
      task->runtime = runtime;
      task->context = std::make_unique<CallContext>(runtime, *instance, parsed.returnVariable);
      CallContext& context = *task->context;
      for (const auto& [name, value] : parsed.arguments) context.SetArgument(name, value);
      // A command can be bound without being described; its arguments then stay unexpanded and
      // GetArgument has no defaults to offer.
      if (auto descriptor = registry.descriptorTable.Find(commandKey)) {
        context.SetDescriptor(*descriptor);
        const CommandDescriptor& d = **descriptor;
        context.TransformArguments(
            [&](const WideText& key, const WideText& value) -> std::optional<WideText> {
              const ParameterDescriptor* parameter = d.FindParameter(key);
              // Returning no value leaves the stored argument as it is; this covers undeclared
              // arguments and those that are not local paths.
              if (parameter == nullptr || parameter->filespec == 0) return std::nullopt;
              return ExpandMonikers(registry.monikerTable, value);
            });
      }
      call.task = std::move(task);
      return call;
    }
  }
  // -2 and -3 of an asynchronous call go to the return variable.
  if (!synchronous && call.code != ERR_ASYNC_ONLY) {
    // This context has no collector or result slot, so the code goes out as a notification; an
    // empty return variable drops it.
    CallContext context(runtime, nullptr, parsed.returnVariable);
    context.ReportResult(call.code);
  }
  return call;
}

}  // namespace

std::int32_t DispatchAsync(const std::shared_ptr<Runtime>& runtime, const SysChar* request) {
  if (request == nullptr) return 0;
  PreparedCall call = Prepare(runtime, request, false);
  // Prepare has already reported the failed look-up to the return variable, so the host sees 0
  // here.
  if (call.task == nullptr) return 0;
  if (!StartWorker(call.task)) return ERR_RESOURCE;
  return 0;
}

std::int32_t DispatchAndWait(const std::shared_ptr<Runtime>& runtime, const SysChar* request,
                             SysString* reply) {
  if (request == nullptr) return 0;
  PreparedCall call = Prepare(runtime, request, true);
  if (call.task == nullptr) return call.code;
  ReplyCollector collector;
  std::int32_t result = 0;
  // Must come before StartWorker: the body may report at once, and without a collector its outputs
  // would go to the host window instead of the reply.
  call.task->context->AttachCollector(&collector, &result);
  // The caller wakes at the worker's completion semaphore, not at the end of
  // its thread, so a synchronous call does not also wait for thread exit.
  auto completion = std::make_shared<std::binary_semaphore>(0);
  call.task->completion = completion;
  call.task->placement = platform::Placement::kNearCaller;
  StartWorker(call.task);
  AwaitCompletion(*completion);
  call.task.reset();
  WideText text = collector.BuildReply();
  if (reply != nullptr) {
    SysFreeString(*reply);
    *reply = text.Detach();
  }
  return result;
}

}  // namespace kestrel
