// Aliases. A removed instance is retired: its running commands are asked to
// stop, and its session is destroyed when the last of them has ended (at once
// when none runs), so no command ever works on a destroyed session.
#include "framework/instances.h"

#include <memory>

#include "framework/runtime.h"

namespace kestrel {
namespace {

void Retire(Runtime& runtime, std::shared_ptr<Instance> instance) {
  instance->retired.store(true, std::memory_order_release);
  runtime.stop.Notify();
  instance.reset();  // the session dies here unless commands still hold it
}

}  // namespace

std::int32_t LoadInstance(Runtime& runtime, const WideText& alias) {
  const WideText key = CommandKey(alias);
  auto& table = runtime.registry.instanceTable;
  if (auto old = table.Remove(key)) {
    Retire(runtime, std::move(*old));
  } else if (table.Count() >= kInstanceLimit) {
    return 1;
  }
  auto instance = std::make_shared<Instance>();
  instance->session = CreateHttpSession();
  if (auto replaced = table.Insert(key, std::move(instance))) {
    Retire(runtime, std::move(*replaced));
  }
  return 0;
}

std::int32_t UnloadInstance(Runtime& runtime, const WideText& alias) {
  auto old = runtime.registry.instanceTable.Remove(CommandKey(alias));
  if (!old) return 1;
  Retire(runtime, std::move(*old));
  return 0;
}

}  // namespace kestrel
