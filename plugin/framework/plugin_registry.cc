// Teardown order of the registry tables.
#include "framework/plugin_registry.h"

namespace kestrel {

PluginRegistry::~PluginRegistry() {
  // Each TakeAll hands the values out of the lock; they die at the end of
  // the statement, in the documented table order.
  instanceTable.TakeAll();
  descriptorTable.TakeAll();
  bindingTable.TakeAll();
  propertyTable.TakeAll();
  errorTable.TakeAll();
  monikerTable.TakeAll();
}

}  // namespace kestrel
