#include "in_process_plugin.h"

#include <gtest/gtest.h>

#include "framework/catalogue.h"
#include "framework/plugin_registry.h"
#include "framework/runtime.h"

namespace kestrel::commands::testing {
namespace {

// Loads the runtime with the real catalogue for the whole test program, as
// the library's initialiser does when libHTTP.so is loaded.
class RuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { LoadRuntime(&RegisterCatalogue); }
  void TearDown() override { UnloadRuntime(); }
};

[[maybe_unused]] ::testing::Environment* const kRuntime =
    ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

}  // namespace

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
