// Feeds arbitrary bytes to the .reg parser, checks every value for internal
// consistency, and checks that a parse that keeps only a few keys sees them
// exactly as the parse of everything does.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/registry/reg_file.h"
#include "platform/registry/reg_lines.h"

namespace {

bool SameValue(const kestrel::RegistryValue& a, const kestrel::RegistryValue& b) {
  return a.name == b.name && a.type == b.type && a.kind == b.kind && a.text == b.text &&
         a.dword == b.dword && a.data == b.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrel;
  const std::span<const uint8_t> bytes(data, size);
  RegFile file;
  const int32_t status = ParseRegFile(bytes, &file);

  // RegKeyId folds these ids, as the lookups below need: the second becomes
  // HKEY_CURRENT_USER\SOFTWARE\A.
  const std::vector<RegWantedKey> wanted = {
      {RegKeyId(RegistryRoot::kClassesRoot, u".htm"), true},
      {RegKeyId(RegistryRoot::kCurrentUser, u"Software\\A"), true},
      {RegKeyId(RegistryRoot::kLocalMachine, u""), false},
  };
  reg_detail::RegLineReader reader(bytes);
  RegFile some;
  // The wanted list must not change the status, which depends only on the header and on read
  // errors.
  if (ParseRegLines(&reader, &wanted, &some) != status) __builtin_trap();
  if (status != kRegistryOk) return 0;
  for (const RegWantedKey& w : wanted) {
    // Checked only with subkeys set: given [HKLM\X] alone, the full parse has something below
    // HKEY_LOCAL_MACHINE while the filtered one drops it.
    if (w.subkeys && RegFileHasId(file, w.id) != RegFileHasId(some, w.id)) __builtin_trap();
    const auto all_it = file.keys.find(w.id);
    const auto some_it = some.keys.find(w.id);
    if ((all_it == file.keys.end()) != (some_it == some.keys.end())) __builtin_trap();
    if (all_it == file.keys.end()) continue;
    // Equal sizes, with every name of the full parse found below, also rule out extra values in
    // the filtered one.
    if (all_it->second.size() != some_it->second.size()) __builtin_trap();
    for (const auto& [name, value] : all_it->second) {
      const auto other = some_it->second.find(name);
      if (other == some_it->second.end() || !SameValue(value, other->second)) __builtin_trap();
    }
  }

  for (const auto& [id, values] : file.keys) {
    for (const auto& [name, value] : values) {
      // A hex(4) value with three bytes must therefore not be marked as a number.
      if (value.kind == RegistryValueKind::kDword && value.data.size() != 4) __builtin_trap();
      if (value.kind == RegistryValueKind::kString && value.type != kRegSz) __builtin_trap();
      // The map key is the folded name, while the value keeps the name as the file spells it.
      if (RegFold(value.name) != name) __builtin_trap();
    }
  }
  return 0;
}
