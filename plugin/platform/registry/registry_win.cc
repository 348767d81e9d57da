// The real registry: RegOpenKeyExW, RegQueryInfoKeyW, RegEnumValueW. An
// opened key is a snapshot of its values, as on the other platforms.
#include <windows.h>

#include <vector>

#include "platform/registry/registry.h"

namespace kestrel {
namespace {

bool RootKey(RegistryRoot root, HKEY* out) {
  switch (root) {
    case RegistryRoot::kClassesRoot:
      *out = HKEY_CLASSES_ROOT;
      return true;
    case RegistryRoot::kCurrentUser:
      *out = HKEY_CURRENT_USER;
      return true;
    case RegistryRoot::kLocalMachine:
      *out = HKEY_LOCAL_MACHINE;
      return true;
    case RegistryRoot::kUsers:
      *out = HKEY_USERS;
      return true;
    case RegistryRoot::kCurrentConfig:
      *out = HKEY_CURRENT_CONFIG;
      return true;
  }
  return false;
}

struct KeyCloser {
  HKEY key;
  ~KeyCloser() { RegCloseKey(key); }
};

// Fills the kind, text and number of a value from its type and bytes.
void Interpret(RegistryValue* value) {
  const std::vector<uint8_t>& data = value->data;
  if (value->type == kRegSz) {
    value->kind = RegistryValueKind::kString;
    std::u16string text;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
      const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
      if (unit == 0) break;
      text.push_back(unit);
    }
    value->text = std::move(text);
  } else if (value->type == kRegDword && data.size() == 4) {
    value->kind = RegistryValueKind::kDword;
    value->dword = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                   (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  } else {
    value->kind = RegistryValueKind::kOther;
  }
}

}  // namespace

std::string RegistryFilePath() {
  return {};  // the real registry, no file
}

int32_t RegistryOpenKey(RegistryRoot root, std::u16string_view subkey, RegistryKey* key) {
  *key = RegistryKey{};
  HKEY base;
  if (!RootKey(root, &base)) return kRegistryBadArgument;
  const std::wstring path(reinterpret_cast<const wchar_t*>(subkey.data()), subkey.size());
  HKEY opened = nullptr;
  LONG status = RegOpenKeyExW(base, path.c_str(), 0, KEY_READ, &opened);
  if (status != ERROR_SUCCESS) return static_cast<int32_t>(status);
  KeyCloser closer{opened};
  DWORD count = 0, longestName = 0, longestData = 0;
  status = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                            &longestName, &longestData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return static_cast<int32_t>(status);
  key->root = root;
  key->path = std::u16string(subkey);
  std::vector<wchar_t> name(longestName + 1);
  std::vector<uint8_t> data(longestData + 2);
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = RegEnumValueW(opened, index, name.data(), &nameLength, nullptr, &type, data.data(),
                           &dataLength);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {
      // A value grew since the key was asked for its sizes: ask again, larger.
      name.resize(name.size() * 2 + 256);
      data.resize(data.size() * 2 + 256);
      --index;
      continue;
    }
    if (status != ERROR_SUCCESS) break;
    RegistryValue value;
    value.name.assign(reinterpret_cast<const char16_t*>(name.data()), nameLength);
    value.type = type;
    value.data.assign(data.begin(), data.begin() + dataLength);
    Interpret(&value);
    key->values.push_back(std::move(value));
  }
  return kRegistryOk;
}

}  // namespace kestrel
