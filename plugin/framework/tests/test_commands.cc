// The catalogue of the framework's test plug-in (libHTTP_test.so) and of the
// in-process fuzz target: small commands that exercise every framework path,
// plus a few exported hooks for the tests.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>

#include "framework/call_context.h"
#include "framework/catalogue.h"
#include "framework/registration.h"
#include "framework/runtime.h"
#include "framework/workers.h"
#include "platform/threads/threads.h"
#include "support/wide_text.h"

namespace kestrel {
namespace {

// A gate that the Block command waits at, ignoring stop requests: it stands
// for a command that is stuck. Never destroyed, as a stuck command may still
// wait at it while the process exits.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::atomic<int> blocked{0};
};
Gate& TheGate() {
  alignas(Gate) static unsigned char storage[sizeof(Gate)];
  static Gate* gate = new (storage) Gate;
  return *gate;
}

// Echo: reports `text` to the variable named by `out` and returns `code`.
std::int32_t EchoEntry(HttpSession&, CallContext& context) {
  if (auto text = context.GetArgument(u"text")) context.SetOutput(u"out", *text);
  auto code = context.GetArgument(u"code");
  return code ? std::atoi(code->Ansi()) : 0;
}

// Probe: reports what GetArgument answers for the parameter named by `name`:
// the text (or "<none>") to `value`, the missing flag to `missing`.
std::int32_t ProbeEntry(HttpSession&, CallContext& context) {
  auto name = context.GetArgument(u"name");
  bool missing = false;
  auto value = context.GetArgument(name ? *name : WideText(), &missing);
  context.SetOutput(u"value", value ? *value : WideText(u"<none>"));
  context.SetOutputNumber(u"missing", missing ? 1 : 0);
  return 0;
}

// Sequence: the reports a, c, b to v, w, v (in that order) for the reply rules.
std::int32_t SequenceEntry(HttpSession&, CallContext& context) {
  context.Notify(u"v", u"a");
  context.Notify(u"w", u"c");
  context.Notify(u"v", u"b");
  context.Notify(u"", u"dropped");
  return 0;
}

// Count: `count` notifications to the variable `variable`, carrying 1, 2, ...
std::int32_t CountEntry(HttpSession&, CallContext& context) {
  auto variable = context.GetArgument(u"variable");
  auto count = context.GetArgument(u"count");
  const int n = count ? std::atoi(count->Ansi()) : 0;
  for (int i = 1; i <= n; ++i) {
    context.Notify(variable ? *variable : WideText(), WideText::Formatted(u"%d", i));
  }
  return 0;
}

std::int32_t ThrowEntry(HttpSession&, CallContext& context) {
  context.SetOutput(u"out", u"before");
  throw std::runtime_error("thrown by a test command");
}

// Wait: sleeps `ms` milliseconds or until a stop request; 1 when stopped.
std::int32_t WaitEntry(HttpSession&, CallContext& context) {
  auto ms = context.GetArgument(u"ms");
  return context.WaitForStop(ms ? std::atoi(ms->Ansi()) : 0) ? 1 : 0;
}

// Block: waits at the gate whatever happens.
std::int32_t BlockEntry(HttpSession&, CallContext&) {
  Gate& gate = TheGate();
  ++gate.blocked;
  std::unique_lock<std::mutex> lock(gate.mutex);
  gate.changed.wait(lock, [&] { return gate.open; });
  --gate.blocked;
  return 0;
}

std::int32_t NothingEntry(HttpSession&, CallContext&) {
  return 0;
}

void SetupEcho(CommandDescriptor& d) {
  AddParameter(d, u"Text", u"Text to echo.", 0, kParameterIn, 1, u"dflt", u"");
  AddParameter(d, u"Out", u"Receives the text.", 0, kParameterOut, 0, u"", u"");
  AddParameter(d, u"Code", u"", 0, kParameterIn, 1, u"0", u"");
  AddParameter(d, u"Need", u"A required one.", 0, kParameterIn, 0, u"", u"");
  AddParameter(d, u"Empty", u"Optional, empty default.", 0, kParameterIn, 1, u"", u"");
  AddError(d, 3, u"Old text of three.");
  AddError(d, 20, u"Twenty.");
}

void SetupProbe(CommandDescriptor& d) {
  AddParameter(d, u"Name", u"", 0, kParameterIn, 0, u"", u"");
  AddParameter(d, u"Value", u"", 0, kParameterOut, 0, u"", u"");
  AddParameter(d, u"Missing", u"", 0, kParameterOut, 0, u"", u"");
  AddParameter(d, u"Opt", u"", 0, kParameterIn, 1, u"opt-default", u"");
  AddParameter(d, u"Req", u"", 0, kParameterIn, 0, u"", u"");
  AddParameter(d, u"OutOpt", u"", 0, kParameterOut, 1, u"never", u"");
  AddParameter(d, u"Path", u"A local file.", 1, kParameterIn, 1, u"", u"");
}

void SetupMarkup(CommandDescriptor& d) {
  SetDeprecated(d, u"echo", u"3.2");
  SetAdded(d, u"3.5 build 331");
  AddParameter(d, u"A&b", u"Caf\u00e9 <x> \"q\" 'a'.", 1, 7, 1, u"\r\n", u"x,y\t");
  AddParameter(d, u"Ret", u"", 0, kParameterOut, 0, u"", u"");
  AddError(d, 5, u"Five.");
  AddError(d, 3, u"Three.");
  AddError(d, 16, u"Sixteen.");
}

void SetupPlain(CommandDescriptor&) {}

struct TestCommand {
  const char16_t* name;
  SetupRoutine setup;  // null: bound without a descriptor
  const char16_t* description;
  CommandEntry entry;
  std::int32_t asyncOnly;
};

// In catalogue order.
constexpr TestCommand kTestCommands[] = {
    {u"Echo", SetupEcho, u"Echoes its text.", EchoEntry, 0},
    {u"Probe", SetupProbe, u"Reports an argument.", ProbeEntry, 0},
    {u"Sequence", SetupPlain, u"", SequenceEntry, 0},
    {u"Count", SetupPlain, u"Counts.", CountEntry, 0},
    {u"Throw", SetupPlain, u"Throws.", ThrowEntry, 0},
    {u"Wait", SetupPlain, u"Waits.", WaitEntry, 0},
    {u"Block", SetupPlain, u"Blocks.", BlockEntry, 0},
    {u"Markup", SetupMarkup, u"Markup <&> test.", NothingEntry, 1},
    {u"Bare", nullptr, u"", NothingEntry, 1},
    {u"Nothing", SetupPlain, u"Does nothing.", NothingEntry, 0},
};

}  // namespace

void RegisterCatalogue() {
  // Lets a test make the sender thread's creation fail at load.
  if (const char* failures = std::getenv("KESTREL_TEST_FAIL_THREADS")) {
    platform::FailNextThreadCreations(std::atoi(failures));
  }
  for (const TestCommand& command : kTestCommands) {
    if (command.setup != nullptr) {
      DescribeCommand(command.name, command.setup, command.description);
    }
    BindCommand(command.name, command.entry, command.asyncOnly);
  }
}

}  // namespace kestrel

// Hooks of the test plug-in.
extern "C" {

__attribute__((visibility("default"))) void KestrelTest_FailThreadCreations(int count) {
  kestrel::platform::FailNextThreadCreations(count);
}

__attribute__((visibility("default"))) int KestrelTest_WorkerThreads() {
  auto runtime = kestrel::CurrentRuntime();
  return runtime != nullptr ? runtime->workers->Threads() : 0;
}

__attribute__((visibility("default"))) int KestrelTest_BlockedCommands() {
  return kestrel::TheGate().blocked.load();
}

__attribute__((visibility("default"))) void KestrelTest_OpenGate() {
  kestrel::Gate& gate = kestrel::TheGate();
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
  }
  gate.changed.notify_all();
}

}  // extern "C"
