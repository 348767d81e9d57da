// The command model: what the plug-in publishes about a command (descriptor,
// parameters, errors) and what it runs (binding and entry). Registered once
// while the library loads (see registration.h) and never changed afterwards.
#ifndef KESTREL_FRAMEWORK_COMMAND_MODEL_H_
#define KESTREL_FRAMEWORK_COMMAND_MODEL_H_

#include <cstdint>
#include <vector>

#include "support/wide_text.h"

namespace kestrel {

struct HttpSession;
class CallContext;

// The body of a command. Runs on a worker thread of its own with the session
// of the alias the call names; reads its arguments and reports its outputs
// through the context only. Returns 0 on success or one of the positive codes
// the command documents with AddError. The framework reports the returned
// code itself; an exception escaping the body is reported as -1.
using CommandEntry = std::int32_t (*)(HttpSession& session, CallContext& context);

// Parameter directions.
inline constexpr std::int32_t kParameterIn = 0;   // the host passes the value
inline constexpr std::int32_t kParameterOut = 1;  // the host passes a variable name

struct ErrorDescriptor {
  std::int32_t code = 0;
  WideText description;
};

struct ParameterDescriptor {
  WideText name;  // published form: first unit lower-cased
  WideText description;
  std::int32_t filespec = 0;  // non-zero: a local path, monikers are expanded
  std::int32_t direction = kParameterIn;
  std::int32_t optional = 0;  // 1: optional with defaultValue; 0: required
  WideText defaultValue;
  WideText values;  // comma-separated accepted values, never enforced
};

struct CommandDescriptor {
  WideText name;  // published form: first unit lower-cased
  WideText description;
  WideText replacement;  // published name of the replacing command
  WideText deprecated;   // release since which it is deprecated; empty = not
  WideText added;        // release in which it appeared; may be empty
  std::int32_t excludedFromAs3 = 0;
  std::int32_t hidden = 0;
  std::vector<ParameterDescriptor> parameters;  // in registration order
  std::vector<ErrorDescriptor> errors;          // in registration order

  // First parameter whose name equals `parameterName` ignoring ASCII case, or null.
  const ParameterDescriptor* FindParameter(const WideText& parameterName) const;
};

struct CommandBinding {
  WideText name;  // published form
  CommandEntry entry = nullptr;
  std::int32_t asyncOnly = 0;  // 1: DispatchSync refuses it with -5
};

// The published form of a registered name: its first unit lower-cased
// (ASCII letters only).
WideText PublishedName(const WideText& registered);

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_COMMAND_MODEL_H_
