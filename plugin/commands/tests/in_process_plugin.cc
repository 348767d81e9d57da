#include "in_process_plugin.h"

#include "framework/plugin_registry.h"
#include "framework/runtime.h"

namespace kestrel::commands::testing {

Exports InProcessExports() {
  return Exports{&::OnLoad, &::OnUnload, &::Get, &::Set, &::Dispatch, &::DispatchSync};
}

std::shared_ptr<HttpSession> SessionOf(const std::u16string& alias) {
  std::shared_ptr<Runtime> runtime = CurrentRuntime();
  if (runtime == nullptr) return nullptr;
  auto instance = runtime->registry.instanceTable.Find(CommandKey(WideText(alias.c_str())));
  if (!instance || *instance == nullptr) return nullptr;
  return (*instance)->session;
}

}  // namespace kestrel::commands::testing
