// CallContext: the per-call state a command body works with. The dispatcher
// creates it from the request (arguments, return variable, descriptor), the
// body reads arguments and reports outputs through it on its worker thread,
// and the framework reports the body's result code through it afterwards.
//
// Reports go to the reply collector of a synchronous call, or else as
// notifications to the host window current when they are raised. A report
// whose variable name is empty is dropped.
#ifndef KESTREL_FRAMEWORK_CALL_CONTEXT_H_
#define KESTREL_FRAMEWORK_CALL_CONTEXT_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "framework/command_model.h"
#include "framework/registry_table.h"
#include "support/wide_text.h"

namespace kestrel {

class ReplyCollector;
struct Runtime;
struct Instance;

class CallContext {
 public:
  CallContext(std::shared_ptr<Runtime> runtime, std::shared_ptr<const Instance> instance,
              WideText returnVariable);
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;
  ~CallContext();

  // --- For command bodies ---

  // The argument passed under `name` (trimmed, ASCII case ignored); else the
  // default of an optional IN parameter of that name; else none. `missing`
  // (may be null) is set to 1 for none and 0 otherwise.
  std::optional<WideText> GetArgument(const WideText& name, bool* missing = nullptr) const;
  // Reports `text` to the host variable the caller named in the argument
  // `name` (upper-cased, not trimmed); nothing when that argument is absent.
  void SetOutput(const WideText& name, const WideText& text);
  // SetOutput with the number in decimal ("%d") form.
  void SetOutputNumber(const WideText& name, std::int64_t value);
  // Reports `text` straight to the host variable `variable` (progress).
  void Notify(const WideText& variable, const WideText& text);

  // True once the call should end early: its instance was unloaded or
  // replaced, or the library is being unloaded. Long-running bodies check it
  // between steps and return soon after it turns true.
  bool StopRequested() const;
  // Sleeps up to `milliseconds` or until a stop is requested; returns
  // StopRequested().
  bool WaitForStop(int milliseconds) const;

  const WideText& ReturnVariable() const { return returnVariable_; }

  // --- For the framework ---

  // Stores a request argument (a repeated name keeps the last value).
  void SetArgument(const WideText& name, const WideText& value);
  // Replaces the value of every argument with what `transform` returns for
  // the argument's key and value; in enumeration order.
  template <typename F>
  void TransformArguments(F transform) {
    arguments_.ForEach([&](const WideText& key, const WideText& value) {
      std::optional<WideText> replaced = transform(key, value);
      if (replaced) arguments_.Insert(key, *replaced);
    });
  }
  void SetDescriptor(std::shared_ptr<const CommandDescriptor> descriptor) {
    descriptor_ = std::move(descriptor);
  }
  const CommandDescriptor* Descriptor() const { return descriptor_.get(); }
  // Makes the call synchronous: reports go to `collector`, the result code to
  // `*resultSlot`. Both must outlive the call.
  void AttachCollector(ReplyCollector* collector, std::int32_t* resultSlot) {
    collector_ = collector;
    resultSlot_ = resultSlot;
  }
  // Reports a result code: into the result slot, or as a notification to the
  // return variable.
  void ReportResult(std::int32_t code);

 private:
  void Raise(const WideText& variable, const WideText& text);

  RegistryTable<WideText, WideText> arguments_;
  WideText returnVariable_;
  std::shared_ptr<const CommandDescriptor> descriptor_;
  ReplyCollector* collector_ = nullptr;
  std::int32_t* resultSlot_ = nullptr;
  std::shared_ptr<Runtime> runtime_;
  std::shared_ptr<const Instance> instance_;
};

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_CALL_CONTEXT_H_
