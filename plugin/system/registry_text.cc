#include "system/registry_text.h"

#include <string_view>

namespace kestrel {
namespace {

// A text up to its first NUL, as the registry layer takes names.
std::u16string_view CString(const WideText& text) {
  return std::u16string_view(text.Data());
}

}  // namespace

WideText RegistryValueText(const RegistryValue& value) {
  switch (value.kind) {
    case RegistryValueKind::kString:
      // The layer hands text values over as UTF-16 already; they are kept as
      // they are rather than narrowed to the ANSI code page, so that paths
      // with characters outside it still name their file.
      return WideText(value.text.data(), static_cast<int>(value.text.size()));
    case RegistryValueKind::kDword:
      return WideText::Formatted(u"%d", static_cast<int>(static_cast<std::int32_t>(value.dword)));
    case RegistryValueKind::kOther:
      break;
  }
  return WideText();
}

std::int32_t ReadRegistryValue(RegistryRoot root, const WideText& subkey, const WideText& valueName,
                               WideText* text, RegistryValueKind* kind) {
  text->Clear();
  if (kind != nullptr) *kind = RegistryValueKind::kOther;
  RegistryKey key;
  const std::int32_t opened = RegistryOpenKey(root, CString(subkey), &key);
  if (opened != kRegistryOk) return opened;
  RegistryValue value;
  const std::int32_t status = RegistryQueryValue(key, CString(valueName), &value);
  if (status != kRegistryOk) return status;
  if (kind != nullptr) *kind = value.kind;
  *text = RegistryValueText(value);
  return status;
}

}  // namespace kestrel
