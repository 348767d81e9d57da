// Registration operations; they fill the registry of the runtime that is
// being loaded.
#include "framework/registration.h"

#include <memory>

#include "framework/runtime.h"

namespace kestrel {
namespace {

// Fills the tables of the current runtime while the catalogue is being registered. DescribeCommand
// builds a descriptor, lets the setup routine extend it through the Add and Set functions, and
// then stores it; BindCommand stores the entry point separately. Each table write looks the
// registry up again and is silently skipped when no runtime is current. The pointer returned here
// owns nothing, so it is good only while that runtime lives.
PluginRegistry* Registry() {
  // Registration runs on the loading thread while the runtime is current.
  std::shared_ptr<Runtime> runtime = CurrentRuntime();
  return runtime != nullptr ? &runtime->registry : nullptr;
}

}  // namespace

void RegisterProperty(const WideText& key, const WideText& value) {
  if (PluginRegistry* registry = Registry()) registry->propertyTable.Insert(UpperKey(key), value);
}

// The setup routine runs before the insert because the table holds descriptors as const. Errors it
// adds reach errorTable at once, ahead of the descriptor itself.
void DescribeCommand(const WideText& name, SetupRoutine setup, const WideText& description) {
  auto descriptor = std::make_shared<CommandDescriptor>();
  descriptor->name = PublishedName(name);
  descriptor->description = description;
  if (setup != nullptr) setup(*descriptor);
  if (PluginRegistry* registry = Registry()) {
    registry->descriptorTable.Insert(UpperKey(name), std::move(descriptor));
  }
}

// Call order is the order of the parameters in the manifest. Default and values are kept raw here
// and escaped only when the manifest is written.
void AddParameter(CommandDescriptor& descriptor, const WideText& name, const WideText& description,
                  std::int32_t filespec, std::int32_t direction, std::int32_t optional,
                  const WideText& defaultValue, const WideText& values) {
  ParameterDescriptor parameter;
  parameter.name = PublishedName(name);
  parameter.description = description;
  parameter.filespec = filespec;
  parameter.direction = direction;
  parameter.optional = optional;
  parameter.defaultValue = defaultValue;
  parameter.values = values;
  descriptor.parameters.push_back(std::move(parameter));
}

// The command's manifest entry lists just the code; the text shown comes from errorTable, under
// the unsigned form of the code (-5 becomes 4294967291).
void AddError(CommandDescriptor& descriptor, std::int32_t code, const WideText& description) {
  descriptor.errors.push_back(ErrorDescriptor{code, description});
  if (PluginRegistry* registry = Registry()) {
    registry->errorTable.Insert(static_cast<std::uint32_t>(code), description);
  }
}

// The replacement comes before the release, and both are texts, so swapped arguments still
// compile. With an empty release the manifest omits the replacement too.
void SetDeprecated(CommandDescriptor& descriptor, const WideText& replacement,
                   const WideText& release) {
  descriptor.replacement = replacement;
  descriptor.deprecated = release;
}

void SetAdded(CommandDescriptor& descriptor, const WideText& release) {
  descriptor.added = release;
}

// The key serves lookups, while the published name kept in the value is what Plugin_Commands and
// the manifest show.
void BindCommand(const WideText& name, CommandEntry entry, std::int32_t asyncOnly) {
  if (PluginRegistry* registry = Registry()) {
    registry->bindingTable.Insert(CommandKey(name),
                                  CommandBinding{PublishedName(name), entry, asyncOnly});
  }
}

}  // namespace kestrel
