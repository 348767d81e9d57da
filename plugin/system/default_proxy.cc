/*
 * Takes a snapshot of the user's proxy settings through one registry key: the switch is compared
 * as text, the two lists are accepted only when stored as strings, and whatever cannot be read
 * keeps its default.
 */
#include "system/default_proxy.h"

#include "platform/registry/registry.h"
#include "system/registry_text.h"

namespace kestrel {
namespace {

// The value as text when it is stored as text, else empty.
WideText TextOnly(const RegistryKey& key, std::u16string_view name) {
  RegistryValue value;
  if (RegistryQueryValue(key, name, &value) != kRegistryOk) return WideText();
  if (value.kind != RegistryValueKind::kString) return WideText();
  return RegistryValueText(value);
}

}  // namespace

DefaultProxy ReadDefaultProxy() {
  DefaultProxy proxy;
  RegistryKey key;
  if (RegistryOpenKey(RegistryRoot::kCurrentUser, kInternetSettingsKey, &key) != kRegistryOk) {
    return proxy;
  }
  RegistryValue enable;
  if (RegistryQueryValue(key, u"ProxyEnable", &enable) == kRegistryOk) {
    // A number is turned into decimal text first, so a stored 2 gives "2" and counts as off.
    proxy.enabled = RegistryValueText(enable).Compare(u"1") == 0;
  }
  proxy.server = TextOnly(key, u"ProxyServer");
  proxy.bypass = TextOnly(key, u"ProxyOverride");
  return proxy;
}

}  // namespace kestrel
