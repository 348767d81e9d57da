// Value lookups in an opened key, the same on every backend: a key is a
// snapshot of its values, whichever registry it came from.
#include "platform/registry/registry.h"

namespace kestrel {
namespace {

char16_t FoldAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool EqualFoldAscii(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

int32_t RegistryQueryValue(const RegistryKey& key, std::u16string_view name, RegistryValue* value) {
  for (const RegistryValue& candidate : key.values) {
    if (EqualFoldAscii(candidate.name, name)) {
      *value = candidate;
      return kRegistryOk;
    }
  }
  *value = RegistryValue{};
  return kRegistryNotFound;
}

int32_t RegistryReadValue(RegistryRoot root, std::u16string_view subkey, std::u16string_view name,
                          RegistryValue* value) {
  RegistryKey key;
  const int32_t status = RegistryOpenKey(root, subkey, &key);
  if (status != kRegistryOk) {
    *value = RegistryValue{};
    return status;
  }
  return RegistryQueryValue(key, name, value);
}

}  // namespace kestrel
