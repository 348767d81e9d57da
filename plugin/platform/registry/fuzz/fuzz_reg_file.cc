// Feeds arbitrary bytes to the .reg parser and looks a few names up in the result.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/registry/reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrel::RegFile file;
  if (kestrel::ParseRegFile(std::span<const uint8_t>(data, size), &file) != kestrel::kRegistryOk) {
    return 0;
  }
  (void)kestrel::RegFileHasKey(file, kestrel::RegistryRoot::kClassesRoot, u".htm");
  (void)kestrel::RegFileHasKey(file, kestrel::RegistryRoot::kCurrentUser, u"Software\\A");
  for (const auto& [id, values] : file.keys) {
    for (const auto& [name, value] : values) {
      // Every value must be internally consistent.
      if (value.kind == kestrel::RegistryValueKind::kDword && value.data.size() != 4)
        __builtin_trap();
      if (value.kind == kestrel::RegistryValueKind::kString && value.type != kestrel::kRegSz) {
        __builtin_trap();
      }
      if (kestrel::RegFold(value.name) != name) __builtin_trap();
    }
  }
  return 0;
}
