// PluginRegistry: the process-wide tables of the plug-in.
#ifndef KESTREL_FRAMEWORK_PLUGIN_REGISTRY_H_
#define KESTREL_FRAMEWORK_PLUGIN_REGISTRY_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/http_session.h"
#include "framework/command_model.h"
#include "framework/registry_table.h"
#include "support/wide_text.h"

namespace kestrel {

// One loaded alias. Shared by the instance table and by every command
// running on it, so the session outlives an unload until those commands end.
struct Instance {
  std::shared_ptr<HttpSession> session;
  // Set when the alias is unloaded or replaced: its commands should stop.
  std::atomic<bool> retired{false};
};

struct PluginRegistry {
  PluginRegistry() = default;
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;
  // Tears the tables down in this order: instances, descriptors, bindings,
  // properties, errors, monikers.
  ~PluginRegistry();

  RegistryTable<WideText, std::shared_ptr<Instance>> instanceTable;
  RegistryTable<WideText, CommandBinding> bindingTable;
  RegistryTable<WideText, std::shared_ptr<const CommandDescriptor>> descriptorTable;
  RegistryTable<WideText, WideText> propertyTable;
  RegistryTable<std::uint32_t, WideText> errorTable;  // code as unsigned 32-bit
  RegistryTable<WideText, WideText> monikerTable;     // name exactly as given
};

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_PLUGIN_REGISTRY_H_
