// The per-call state of a command body.
#include "framework/call_context.h"

#include "framework/decimal.h"
#include "framework/reply_collector.h"
#include "framework/runtime.h"

namespace kestrel {

// Holds the state of one command call and routes what its body reports. SetOutput looks up the
// host variable named by an argument. It then goes through Raise, as do Notify and a result code
// without a result slot. Raise appends to the collector of a synchronous call, or else sends
// through the runtime's sender. Descriptor, collector and slot are set after construction, so they
// must be in place before the worker starts.
CallContext::CallContext(std::shared_ptr<Runtime> runtime, std::shared_ptr<const Instance> instance,
                         WideText returnVariable)
    : returnVariable_(std::move(returnVariable)),
      runtime_(std::move(runtime)),
      instance_(std::move(instance)) {}

CallContext::~CallContext() = default;

std::optional<WideText> CallContext::GetArgument(const WideText& name, bool* missing) const {
  std::optional<WideText> value = arguments_.Find(CommandKey(name));
  if (!value && descriptor_ != nullptr) {
    // An argument passed with empty text counts as present, so the default applies only when the
    // name was not passed at all.
    const ParameterDescriptor* parameter = descriptor_->FindParameter(name);
    if (parameter != nullptr && parameter->direction == kParameterIn && parameter->optional == 1) {
      value = parameter->defaultValue;
    }
  }
  if (missing != nullptr) *missing = !value.has_value();
  return value;
}

void CallContext::SetOutput(const WideText& name, const WideText& text) {
  std::optional<WideText> variable = arguments_.Find(UpperKey(name));
  if (variable) Raise(*variable, text);
}

void CallContext::SetOutputNumber(const WideText& name, std::int64_t value) {
  SetOutput(name, DecimalText(value));
}

void CallContext::Notify(const WideText& variable, const WideText& text) {
  Raise(variable, text);
}

bool CallContext::StopRequested() const {
  // The acquire load pairs with the release store in Retire. The instance is null in the
  // short-lived context that only reports a failed look-up.
  if (instance_ != nullptr && instance_->retired.load(std::memory_order_acquire)) return true;
  return runtime_ != nullptr && runtime_->stop.libraryStopping.load(std::memory_order_acquire);
}

bool CallContext::WaitForStop(int milliseconds) const {
  if (runtime_ == nullptr) return StopRequested();
  // Retire sets its flag before it notifies, so a wait woken by it finds StopRequested() true and
  // ends early.
  return runtime_->stop.WaitFor(milliseconds, [this] { return StopRequested(); });
}

void CallContext::SetArgument(const WideText& name, const WideText& value) {
  arguments_.Insert(CommandKey(name), value);
}

void CallContext::ReportResult(std::int32_t code) {
  // The code bypasses the collector, so it is not part of the reply text; DispatchAndWait returns
  // it instead.
  if (resultSlot_ != nullptr) {
    *resultSlot_ = code;
    return;
  }
  Raise(returnVariable_, DecimalText(code));
}

void CallContext::Raise(const WideText& variable, const WideText& text) {
  if (variable.IsEmpty()) return;
  if (collector_ != nullptr) {
    collector_->Append(variable, text);
  } else if (runtime_ != nullptr) {
    runtime_->sender.Raise(runtime_->window.Get(), variable, text);
  }
}

}  // namespace kestrel
