// The catalogue of the in-process fuzz target: commands that end at once,
// whatever their arguments, so that every input finishes quickly.
#include "framework/call_context.h"
#include "framework/catalogue.h"
#include "framework/registration.h"

namespace kestrel {
namespace {

std::int32_t EchoEntry(HttpSession&, CallContext& context) {
  bool missing = false;
  auto text = context.GetArgument(u"text", &missing);
  context.SetOutput(u"out", text ? *text : WideText());
  if (auto path = context.GetArgument(u"path")) context.Notify(u"path", *path);
  context.SetOutputNumber(u"missing", missing ? 1 : 0);
  return missing ? 3 : 0;
}

std::int32_t ThrowEntry(HttpSession&, CallContext&) {
  throw 42;
}

void SetupEcho(CommandDescriptor& d) {
  AddParameter(d, u"Text", u"", 0, kParameterIn, 1, u"default", u"");
  AddParameter(d, u"Out", u"", 0, kParameterOut, 0, u"", u"");
  AddParameter(d, u"Path", u"", 1, kParameterIn, 1, u"", u"");
  AddError(d, 3, u"Missing.");
}

}  // namespace

void RegisterCatalogue() {
  DescribeCommand(u"Echo", SetupEcho, u"Echoes.");
  BindCommand(u"Echo", EchoEntry, 0);
  BindCommand(u"Throw", ThrowEntry, 0);
  DescribeCommand(u"Later", nullptr, u"Async only.");
  BindCommand(u"Later", EchoEntry, 1);
}

}  // namespace kestrel
